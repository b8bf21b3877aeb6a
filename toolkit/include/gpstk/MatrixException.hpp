#pragma once
// The exceptions of matrix and vector misuse and of singular matrices.

#include <gpstk/Exception.hpp>

namespace gpstk
{
   /// Misuse of a matrix or vector: sizes that do not fit, an index out of range.
   NEW_EXCEPTION_CLASS(MatrixException, Exception);
   /// A matrix that cannot be inverted (singular, or not positive definite
   /// for the Cholesky inverse).
   NEW_EXCEPTION_CLASS(SingularMatrixException, MatrixException);
   /// Misuse of a vector.
   NEW_EXCEPTION_CLASS(VectorException, Exception);
}
