#include <gpstk/Matrix.hpp>

#include <Eigen/SVD>

namespace gpstk
{
   template <class T>
   Matrix<T> inverseSVD(const Matrix<T>& m, const T tol)
   {
      if (!m.isSquare() || m.rows() == 0)
         throw MatrixException("inverseSVD: needs a non-empty square matrix, got " + m.shape());
      const Eigen::Index n = static_cast<Eigen::Index>(m.rows());
      using EMatrix = Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic>;
      EMatrix a(n, n);
      for (Eigen::Index i = 0; i < n; ++i)
         for (Eigen::Index j = 0; j < n; ++j)
            a(i, j) = m(static_cast<std::size_t>(i), static_cast<std::size_t>(j));

      // The decomposition of a matrix with an element not finite stops before it computes
      // anything (its singular values, U and V are never written), so it is refused here.
      if (!a.allFinite())
         throw SingularMatrixException("inverseSVD: the matrix is not finite");
      const Eigen::JacobiSVD<EMatrix> svd(a, Eigen::ComputeFullU | Eigen::ComputeFullV);
      if (svd.info() != Eigen::Success)
         throw SingularMatrixException("inverseSVD: the decomposition did not converge");
      const auto& sv = svd.singularValues();  // descending
      if (!sv.allFinite())
         throw SingularMatrixException("inverseSVD: the singular values are not finite");
      const T largest = sv(0);
      if (!(largest > T(0)))
         throw SingularMatrixException("inverseSVD: the matrix is zero or not finite");
      const T smallest = sv(n - 1);
      if (!(smallest >= tol * largest))
         throw SingularMatrixException(
             "inverseSVD: the matrix is singular (condition beyond the tolerance)");

      // A^-1 = V diag(1/s) U^T
      const EMatrix inv =
          svd.matrixV() * sv.cwiseInverse().asDiagonal() * svd.matrixU().transpose();
      Matrix<T> out(m.rows(), m.cols());
      for (Eigen::Index i = 0; i < n; ++i)
         for (Eigen::Index j = 0; j < n; ++j)
            out(static_cast<std::size_t>(i), static_cast<std::size_t>(j)) = inv(i, j);
      return out;
   }

   template Matrix<double> inverseSVD(const Matrix<double>& m, const double tol);

}  // namespace gpstk
