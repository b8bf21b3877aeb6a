#pragma once
// Reading of a hybrid (GNSS with cells, or cells only) solution in the terms of the RAIM
// result codes, so that an unusable hybrid solution is reported as a failure.

#include <gpstk/PRSolutionOtdoa.hpp>

namespace QVZURODirizoz {

// 0 for a usable solution; the solver's failure code, or -2 when it gave none, for an
// unusable one.
inline int hybridResultCode(int solverCode, const gpstk::PRSolutionOtdoa& solver)
{
    if (solver.isValid())
        return 0;
    return solverCode < 0 ? solverCode : -2;
}

}  // namespace QVZURODirizoz
