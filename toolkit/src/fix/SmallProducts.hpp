// Products of the solver's small dynamic-size matrices with the bits of Eigen's
// `c.noalias() = a * b`, without its dispatch, temporaries and blocking.
//
// For the sizes taken here Eigen sums each element's products in the order of the inner
// index. Where it starts that sum from 0.0 (its matrix-vector kernel; the packets of its
// coefficient-based product) the element is the plain sum plus 0.0, which differs from
// the plain sum only in turning -0.0 into 0.0. The loops run down the columns, which
// keeps each element's order and lets the compiler take two rows at a time.
#pragma once

#include <Eigen/Dense>

#include <algorithm>

namespace gpstk::fix_detail
{

   /// Whether Eigen takes its coefficient-based kernel for a dynamic-size product of
   /// `depth` terms per element into a rows x cols matrix (rather than its blocked one).
   inline bool coefficientBased(Eigen::Index rows, Eigen::Index cols, Eigen::Index depth)
   {
      return depth + rows + cols < 20 && depth > 0;  // EIGEN_GEMM_TO_COEFFBASED_THRESHOLD
   }

   namespace product_detail
   {

      // The columns of c = a * b for a of `Rows` rows (Eigen::Dynamic: a.rows()).
      template <int Rows, class B>
      void columns(const Eigen::MatrixXd& a, const Eigen::MatrixBase<B>& b, Eigen::MatrixXd& c)
      {
         const Eigen::Index rows = Rows == Eigen::Dynamic ? a.rows() : Rows;
         const Eigen::Index cols = b.cols(), depth = a.cols();
         // Eigen's packets take each column from its first aligned row (the storage is
         // aligned) to the last row that fills a packet; rows left over on either side come
         // one by one, their sums not started from 0.0.
         constexpr Eigen::Index packet = Eigen::internal::packet_traits<double>::size;
         const Eigen::Index step = (packet - rows % packet) % packet;
         Eigen::Index first = 0;
         for (Eigen::Index j = 0; j < cols; ++j)
         {
            double* __restrict cj = c.data() + j * rows;
            const double* __restrict ak = a.data();
            const double b0 = b.coeff(0, j);
            for (Eigen::Index i = 0; i < rows; ++i)
               cj[i] = ak[i] * b0;
            for (Eigen::Index k = 1; k < depth; ++k)
            {
               ak += rows;
               const double bk = b.coeff(k, j);
               for (Eigen::Index i = 0; i < rows; ++i)
                  cj[i] += ak[i] * bk;
            }
            const Eigen::Index end = first + ((rows - first) / packet) * packet;
            for (Eigen::Index i = first; i < end; ++i)
               cj[i] += 0.0;
            first = std::min((first + step) % packet, rows);
         }
      }

      // y = a * x for a of `Rows` rows (Eigen::Dynamic: a.rows()), each sum from 0.0.
      template <int Rows>
      void columns(const Eigen::MatrixXd& a, const Eigen::VectorXd& x, Eigen::VectorXd& y)
      {
         const Eigen::Index rows = Rows == Eigen::Dynamic ? a.rows() : Rows;
         double* __restrict out = y.data();
         for (Eigen::Index i = 0; i < rows; ++i)
            out[i] = 0.0;
         for (Eigen::Index k = 0; k < a.cols(); ++k)
         {
            const double* __restrict ak = a.data() + k * rows;
            const double xk = x(k);
            for (Eigen::Index i = 0; i < rows; ++i)
               out[i] += ak[i] * xk;
         }
      }

      // columns<Rows> for the solver's 4 to 6 unknowns, columns<Dynamic> for other sizes.
      template <class X, class Out>
      void byRows(const Eigen::MatrixXd& a, const X& x, Out& out)
      {
         switch (a.rows())
         {
         case 4: return columns<4>(a, x, out);
         case 5: return columns<5>(a, x, out);
         case 6: return columns<6>(a, x, out);
         default: return columns<Eigen::Dynamic>(a, x, out);
         }
      }

   }  // namespace product_detail

   /// c = a * b with the bits of Eigen's c.noalias() = a * b for dynamic-size operands;
   /// column by column where coefficientBased(), else Eigen's own product. c is neither
   /// operand.
   template <class B>
   void product(const Eigen::MatrixXd& a, const Eigen::MatrixBase<B>& b, Eigen::MatrixXd& c)
   {
      if (!coefficientBased(a.rows(), b.cols(), a.cols()))
      {
         c.noalias() = a * b;
         return;
      }
      c.resize(a.rows(), b.cols());
      product_detail::byRows(a, b, c);
   }

   /// y = a * x with the bits of Eigen's y.noalias() = a * x for a dynamic-size matrix and
   /// vector: its matrix-vector kernel for more than one row and fewer than 128 columns (a
   /// single block of columns), else Eigen's own product. y is not x.
   inline void product(const Eigen::MatrixXd& a, const Eigen::VectorXd& x, Eigen::VectorXd& y)
   {
      if (a.rows() < 2 || a.cols() < 1 || a.cols() >= 128)
      {
         y.noalias() = a * x;
         return;
      }
      y.resize(a.rows());
      product_detail::byRows(a, x, y);
   }

}  // namespace gpstk::fix_detail
