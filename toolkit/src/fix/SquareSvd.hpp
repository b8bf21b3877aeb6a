// The SVD of a square matrix (U, V and the singular values in descending order), the sizes
// of one to three receiver clocks (4 to 6 unknowns) in fixed-size matrices: the same Jacobi
// rotations, element by element, so the same bits as the dynamic-size decomposition,
// without its cost.
#pragma once

#include <Eigen/Dense>

namespace gpstk::fix_detail
{

   struct Decomposition
   {
      Eigen::MatrixXd u, v;
      Eigen::VectorXd values;
   };

   template <class Matrix>
   Decomposition svdAs(const Eigen::MatrixXd& m)
   {
      const Eigen::JacobiSVD<Matrix> svd(Matrix(m), Eigen::ComputeFullU | Eigen::ComputeFullV);
      return {svd.matrixU(), svd.matrixV(), svd.singularValues()};
   }

   inline Decomposition decompose(const Eigen::MatrixXd& m)
   {
      if (m.rows() == m.cols())
      {
         switch (m.rows())
         {
         case 4: return svdAs<Eigen::Matrix<double, 4, 4>>(m);
         case 5: return svdAs<Eigen::Matrix<double, 5, 5>>(m);
         case 6: return svdAs<Eigen::Matrix<double, 6, 6>>(m);
         default: break;
         }
      }
      return svdAs<Eigen::MatrixXd>(m);
   }

}  // namespace gpstk::fix_detail
