#pragma once
// Dense row-major matrix template with checked element access.

#include <gpstk/MatrixException.hpp>
#include <gpstk/Vector.hpp>

#include <cmath>
#include <cstddef>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace gpstk
{
   /// A dense matrix stored row by row, with checked element access:
   /// m(i, j) or m[i][j].
   template <class T>
   class Matrix
   {
   public:
      using value_type = T;

      /// One row of a matrix, for m[i][j].
      template <class P>
      class RowRef
      {
      public:
         RowRef(P* first, std::size_t cols) : first(first), cols(cols) {}
         P& operator[](std::size_t j) const
         {
            if (j >= cols) [[unlikely]]
               columnOutside(j);
            return first[j];
         }
         [[noreturn, gnu::cold, gnu::noinline]] void columnOutside(std::size_t j) const
         {
            throw MatrixException("Matrix: column " + std::to_string(j) + " outside a matrix of " +
                                  std::to_string(cols) + " columns");
         }
         std::size_t size() const { return cols; }

      private:
         P* first;
         std::size_t cols;
      };

      Matrix() = default;
      /// r x c elements, value-initialised (0 for numbers).
      Matrix(std::size_t r, std::size_t c) : nRows(r), nCols(c), data(r * c) {}
      Matrix(std::size_t r, std::size_t c, const T& initialValue)
         : nRows(r), nCols(c), data(r * c, initialValue)
      {
      }
      /// r x c elements copied row by row from an array.
      Matrix(std::size_t r, std::size_t c, const T* values)
         : nRows(r), nCols(c), data(values, values + r * c)
      {
      }
      /// r x c elements copied row by row from a vector of exactly r * c elements.
      Matrix(std::size_t r, std::size_t c, const Vector<T>& values) : nRows(r), nCols(c)
      {
         if (values.size() != r * c)
            throw MatrixException("Matrix: " + std::to_string(values.size()) +
                                  " values cannot fill " + std::to_string(r) + " x " +
                                  std::to_string(c));
         data = values.toStdVector();
      }
      /// The numRows x numCols block of mat starting at (topRow, topCol);
      /// throws MatrixException if it does not lie inside mat.
      Matrix(const Matrix& mat, std::size_t topRow, std::size_t topCol, std::size_t numRows,
             std::size_t numCols)
         : nRows(numRows), nCols(numCols), data(numRows * numCols)
      {
         if (topRow > mat.nRows || numRows > mat.nRows - topRow || topCol > mat.nCols ||
             numCols > mat.nCols - topCol)
            throw MatrixException("Matrix: the requested block lies outside the " + mat.shape() +
                                  " matrix");
         for (std::size_t i = 0; i < numRows; ++i)
            for (std::size_t j = 0; j < numCols; ++j)
               data[i * numCols + j] = mat.data[(topRow + i) * mat.nCols + topCol + j];
      }

      std::size_t rows() const { return nRows; }
      std::size_t cols() const { return nCols; }
      std::size_t size() const { return data.size(); }

      /// Resizes to r x c; every element becomes value-initialised.
      void resize(std::size_t r, std::size_t c) { resize(r, c, T()); }
      void resize(std::size_t r, std::size_t c, const T& value)
      {
         nRows = r;
         nCols = c;
         data.assign(r * c, value);
      }

      /// Element access; indices outside the matrix throw MatrixException.
      T& operator()(std::size_t i, std::size_t j) { return data[index(i, j)]; }
      const T& operator()(std::size_t i, std::size_t j) const { return data[index(i, j)]; }
      RowRef<T> operator[](std::size_t i) { return RowRef<T>(data.data() + rowStart(i), nCols); }
      RowRef<const T> operator[](std::size_t i) const
      {
         return RowRef<const T>(data.data() + rowStart(i), nCols);
      }

      Vector<T> rowCopy(std::size_t i) const
      {
         Vector<T> out(nCols);
         const std::size_t s = rowStart(i);
         for (std::size_t j = 0; j < nCols; ++j)
            out[j] = data[s + j];
         return out;
      }
      Vector<T> colCopy(std::size_t j) const
      {
         if (j >= nCols)
            throw MatrixException("Matrix: column " + std::to_string(j) + " outside the " +
                                  shape() + " matrix");
         Vector<T> out(nRows);
         for (std::size_t i = 0; i < nRows; ++i)
            out[i] = data[i * nCols + j];
         return out;
      }
      Vector<T> diagCopy() const
      {
         const std::size_t n = std::min(nRows, nCols);
         Vector<T> out(n);
         for (std::size_t i = 0; i < n; ++i)
            out[i] = data[i * nCols + i];
         return out;
      }

      bool isSquare() const { return nRows == nCols; }

      /// Sets every element to value.
      Matrix& operator=(const T& value)
      {
         std::fill(data.begin(), data.end(), value);
         return *this;
      }

      Matrix& operator+=(const Matrix& r)
      {
         sameShape(r, "+=");
         for (std::size_t k = 0; k < data.size(); ++k)
            data[k] += r.data[k];
         return *this;
      }
      Matrix& operator-=(const Matrix& r)
      {
         sameShape(r, "-=");
         for (std::size_t k = 0; k < data.size(); ++k)
            data[k] -= r.data[k];
         return *this;
      }
      Matrix& operator*=(const T& s)
      {
         for (T& v : data)
            v *= s;
         return *this;
      }
      Matrix& operator/=(const T& s)
      {
         for (T& v : data)
            v /= s;
         return *this;
      }

      Matrix operator-() const
      {
         Matrix out(*this);
         for (T& v : out.data)
            v = -v;
         return out;
      }

      bool operator==(const Matrix& r) const
      {
         return nRows == r.nRows && nCols == r.nCols && data == r.data;
      }
      bool operator!=(const Matrix& r) const { return !(*this == r); }

      /// "r x c", for messages.
      std::string shape() const { return std::to_string(nRows) + " x " + std::to_string(nCols); }

      void sameShape(const Matrix& r, const char* op) const
      {
         if (nRows != r.nRows || nCols != r.nCols)
            throw MatrixException(std::string("Matrix ") + op + ": shapes " + shape() + " and " +
                                  r.shape() + " differ");
      }

   private:
      // The checks inline, their refusals apart.
      std::size_t rowStart(std::size_t i) const
      {
         if (i >= nRows) [[unlikely]]
            rowOutside(i);
         return i * nCols;
      }
      std::size_t index(std::size_t i, std::size_t j) const
      {
         if (i >= nRows || j >= nCols) [[unlikely]]
            elementOutside(i, j);
         return i * nCols + j;
      }
      [[noreturn, gnu::cold, gnu::noinline]] void rowOutside(std::size_t i) const
      {
         throw MatrixException("Matrix: row " + std::to_string(i) + " outside the " + shape() +
                               " matrix");
      }
      [[noreturn, gnu::cold, gnu::noinline]] void elementOutside(std::size_t i, std::size_t j) const
      {
         throw MatrixException("Matrix: element (" + std::to_string(i) + ", " + std::to_string(j) +
                               ") outside the " + shape() + " matrix");
      }

      std::size_t nRows = 0;
      std::size_t nCols = 0;
      std::vector<T> data;
   };

   template <class T>
   Matrix<T> operator+(const Matrix<T>& l, const Matrix<T>& r)
   {
      Matrix<T> out(l);
      out += r;
      return out;
   }
   template <class T>
   Matrix<T> operator-(const Matrix<T>& l, const Matrix<T>& r)
   {
      Matrix<T> out(l);
      out -= r;
      return out;
   }
   template <class T>
   Matrix<T> operator*(const Matrix<T>& l, const T& s)
   {
      Matrix<T> out(l);
      out *= s;
      return out;
   }
   template <class T>
   Matrix<T> operator*(const T& s, const Matrix<T>& r)
   {
      Matrix<T> out(r);
      out *= s;
      return out;
   }
   template <class T>
   Matrix<T> operator/(const Matrix<T>& l, const T& s)
   {
      Matrix<T> out(l);
      out /= s;
      return out;
   }

   /// Matrix product; throws MatrixException when the inner sizes differ.
   template <class T>
   Matrix<T> operator*(const Matrix<T>& l, const Matrix<T>& r)
   {
      if (l.cols() != r.rows())
         throw MatrixException("Matrix product: " + l.shape() + " times " + r.shape());
      Matrix<T> out(l.rows(), r.cols());
      for (std::size_t i = 0; i < l.rows(); ++i)
         for (std::size_t k = 0; k < l.cols(); ++k)
         {
            const T a = l(i, k);
            for (std::size_t j = 0; j < r.cols(); ++j)
               out(i, j) += a * r(k, j);
         }
      return out;
   }

   /// Matrix times column vector.
   template <class T>
   Vector<T> operator*(const Matrix<T>& m, const Vector<T>& v)
   {
      if (m.cols() != v.size())
         throw MatrixException("Matrix product: " + m.shape() + " times a vector of size " +
                               std::to_string(v.size()));
      Vector<T> out(m.rows());
      for (std::size_t i = 0; i < m.rows(); ++i)
      {
         T s = T(0);
         for (std::size_t j = 0; j < m.cols(); ++j)
            s += m(i, j) * v[j];
         out[i] = s;
      }
      return out;
   }

   /// Row vector times matrix.
   template <class T>
   Vector<T> operator*(const Vector<T>& v, const Matrix<T>& m)
   {
      if (m.rows() != v.size())
         throw MatrixException("Matrix product: a vector of size " + std::to_string(v.size()) +
                               " times " + m.shape());
      Vector<T> out(m.cols());
      for (std::size_t j = 0; j < m.cols(); ++j)
      {
         T s = T(0);
         for (std::size_t i = 0; i < m.rows(); ++i)
            s += v[i] * m(i, j);
         out[j] = s;
      }
      return out;
   }

   template <class T>
   Matrix<T> transpose(const Matrix<T>& m)
   {
      Matrix<T> out(m.cols(), m.rows());
      for (std::size_t i = 0; i < m.rows(); ++i)
         for (std::size_t j = 0; j < m.cols(); ++j)
            out(j, i) = m(i, j);
      return out;
   }

   /// The n x n identity matrix.
   template <class T>
   Matrix<T> ident(std::size_t n)
   {
      Matrix<T> out(n, n, T(0));
      for (std::size_t i = 0; i < n; ++i)
         out(i, i) = T(1);
      return out;
   }

   /// Makes the square matrix m the identity; throws MatrixException if it is not square.
   template <class T>
   Matrix<T>& ident(Matrix<T>& m)
   {
      if (!m.isSquare())
         throw MatrixException("ident: the " + m.shape() + " matrix is not square");
      m = ident<T>(m.rows());
      return m;
   }

   /// v w^T.
   template <class T>
   Matrix<T> outer(const Vector<T>& v, const Vector<T>& w)
   {
      Matrix<T> out(v.size(), w.size());
      for (std::size_t i = 0; i < v.size(); ++i)
         for (std::size_t j = 0; j < w.size(); ++j)
            out(i, j) = v[i] * w[j];
      return out;
   }

   /// Sum of the diagonal of a square matrix.
   template <class T>
   T trace(const Matrix<T>& m)
   {
      if (!m.isSquare())
         throw MatrixException("trace: the " + m.shape() + " matrix is not square");
      return sum(m.diagCopy());
   }

   /// Frobenius norm.
   template <class T>
   T normF(const Matrix<T>& m)
   {
      T s = T(0);
      for (std::size_t i = 0; i < m.rows(); ++i)
         for (std::size_t j = 0; j < m.cols(); ++j)
            s += m(i, j) * m(i, j);
      return std::sqrt(s);
   }

   /// Inverse by Gauss-Jordan elimination with partial pivoting. Throws
   /// MatrixException for a non-square or empty matrix and
   /// SingularMatrixException when a pivot vanishes against the matrix's scale.
   template <class T>
   Matrix<T> inverse(const Matrix<T>& m)
   {
      if (!m.isSquare() || m.rows() == 0)
         throw MatrixException("inverse: needs a non-empty square matrix, got " + m.shape());
      const std::size_t n = m.rows();
      Matrix<T> a(m);
      Matrix<T> inv = ident<T>(n);
      T scale = T(0);
      for (std::size_t i = 0; i < n; ++i)
         for (std::size_t j = 0; j < n; ++j)
            scale = std::max(scale, T(std::abs(a(i, j))));
      const T small = scale * T(n) * std::numeric_limits<T>::epsilon();
      for (std::size_t c = 0; c < n; ++c)
      {
         std::size_t p = c;
         for (std::size_t r = c + 1; r < n; ++r)
            if (std::abs(a(r, c)) > std::abs(a(p, c)))
               p = r;
         if (!(std::abs(a(p, c)) > small))
            throw SingularMatrixException("inverse: the matrix is singular");
         if (p != c)
            for (std::size_t j = 0; j < n; ++j)
            {
               std::swap(a(p, j), a(c, j));
               std::swap(inv(p, j), inv(c, j));
            }
         const T d = a(c, c);
         for (std::size_t j = 0; j < n; ++j)
         {
            a(c, j) /= d;
            inv(c, j) /= d;
         }
         for (std::size_t r = 0; r < n; ++r)
         {
            if (r == c)
               continue;
            const T f = a(r, c);
            if (f == T(0))
               continue;
            for (std::size_t j = 0; j < n; ++j)
            {
               a(r, j) -= f * a(c, j);
               inv(r, j) -= f * inv(c, j);
            }
         }
      }
      return inv;
   }

   /// Inverse of a symmetric positive definite matrix through its Cholesky
   /// factor; only the lower triangle is read. Throws MatrixException for a
   /// non-square or empty matrix and SingularMatrixException when the matrix
   /// is not positive definite.
   template <class T>
   Matrix<T> inverseChol(const Matrix<T>& m)
   {
      if (!m.isSquare() || m.rows() == 0)
         throw MatrixException("inverseChol: needs a non-empty square matrix, got " + m.shape());
      const std::size_t n = m.rows();
      Matrix<T> L(n, n, T(0));
      for (std::size_t j = 0; j < n; ++j)
      {
         T d = m(j, j);
         for (std::size_t k = 0; k < j; ++k)
            d -= L(j, k) * L(j, k);
         if (!(d > T(0)))
            throw SingularMatrixException("inverseChol: the matrix is not positive definite");
         L(j, j) = std::sqrt(d);
         for (std::size_t i = j + 1; i < n; ++i)
         {
            T s = m(i, j);
            for (std::size_t k = 0; k < j; ++k)
               s -= L(i, k) * L(j, k);
            L(i, j) = s / L(j, j);
         }
      }
      // inv(L) by forward substitution, then inv(m) = inv(L)^T inv(L).
      Matrix<T> Li(n, n, T(0));
      for (std::size_t j = 0; j < n; ++j)
      {
         Li(j, j) = T(1) / L(j, j);
         for (std::size_t i = j + 1; i < n; ++i)
         {
            T s = T(0);
            for (std::size_t k = j; k < i; ++k)
               s -= L(i, k) * Li(k, j);
            Li(i, j) = s / L(i, i);
         }
      }
      return transpose(Li) * Li;
   }

   /// Inverse through the singular value decomposition. The matrix must be
   /// square and not empty (else MatrixException). It is taken as singular,
   /// and SingularMatrixException is thrown, when an element or a singular
   /// value is not finite, when its largest singular value is zero or its
   /// smallest is below tol times its largest.
   template <class T>
   Matrix<T> inverseSVD(const Matrix<T>& m, const T tol = T(1.e-8));

   extern template Matrix<double> inverseSVD(const Matrix<double>& m, const double tol);

   /// Writes the rows on separate lines, the elements of a row separated by
   /// one space and each written with the stream's width; no final line end.
   template <class T>
   std::ostream& operator<<(std::ostream& s, const Matrix<T>& m)
   {
      const std::streamsize w = s.width(0);
      for (std::size_t i = 0; i < m.rows(); ++i)
      {
         if (i > 0)
            s << '\n';
         for (std::size_t j = 0; j < m.cols(); ++j)
         {
            if (j > 0)
               s << ' ';
            s.width(w);
            s << m(i, j);
         }
      }
      return s;
   }

}  // namespace gpstk
