#pragma once
// Choice of the position solver. Values come only from the constants WLS, LLS and ALG.

#include <cstdint>
#include <iosfwd>

namespace QVZURODirizoz {

class SolutionAlgorithm {
public:
    enum t_Algorithms : std::int32_t {
        ALGORITHM_START = 0,  // start marker; no constant has it
        ALGORITHM_WLS = 1,    // weighted least squares
        ALGORITHM_LLS = 2,    // linearised least squares
        ALGORITHM_ALG = 3     // algebraic solution
    };

    static const SolutionAlgorithm WLS;
    static const SolutionAlgorithm LLS;
    static const SolutionAlgorithm ALG;

    t_Algorithms getAlgorithm() const { return m_algorithm; }

    bool operator==(const SolutionAlgorithm& other) const { return m_algorithm == other.m_algorithm; }
    bool operator!=(const SolutionAlgorithm& other) const { return m_algorithm != other.m_algorithm; }

private:
    constexpr explicit SolutionAlgorithm(t_Algorithms algorithm) : m_algorithm(algorithm) {}

    t_Algorithms m_algorithm;
};

inline constexpr SolutionAlgorithm SolutionAlgorithm::WLS{SolutionAlgorithm::ALGORITHM_WLS};
inline constexpr SolutionAlgorithm SolutionAlgorithm::LLS{SolutionAlgorithm::ALGORITHM_LLS};
inline constexpr SolutionAlgorithm SolutionAlgorithm::ALG{SolutionAlgorithm::ALGORITHM_ALG};

std::ostream& operator<<(std::ostream& os, SolutionAlgorithm::t_Algorithms algorithm);
std::ostream& operator<<(std::ostream& os, const SolutionAlgorithm& algorithm);

}  // namespace QVZURODirizoz
