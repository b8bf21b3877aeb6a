#include <QVZURODirizoz/SolutionAlgorithm.hpp>

#include <ostream>
#include <string>

namespace QVZURODirizoz {

std::ostream& operator<<(std::ostream& os, SolutionAlgorithm::t_Algorithms algorithm)
{
    switch (algorithm) {
    case SolutionAlgorithm::ALGORITHM_START: return os << "'start of solution algorithm enumerate'";
    case SolutionAlgorithm::ALGORITHM_WLS: return os << "WLS (weigted least squares)";
    case SolutionAlgorithm::ALGORITHM_LLS: return os << "LLS (linearized least squares)";
    case SolutionAlgorithm::ALGORITHM_ALG: return os << "Algebraic solution";
    }
    return os << "'unknown solution algorithm #" << std::to_string(static_cast<std::int32_t>(algorithm)) << "'";
}

std::ostream& operator<<(std::ostream& os, const SolutionAlgorithm& algorithm)
{
    return os << algorithm.getAlgorithm();
}

}  // namespace QVZURODirizoz
