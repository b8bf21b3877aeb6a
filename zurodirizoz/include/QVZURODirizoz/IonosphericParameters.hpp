#pragma once
// Klobuchar coefficients alpha0..alpha3 and beta0..beta3.

#include <iosfwd>
#include <vector>

namespace QVZURODirizoz {

class IonosphericParameters {
public:
    IonosphericParameters(const double alpha[4], const double beta[4]);
    // Throws std::runtime_error unless both vectors hold exactly four values.
    IonosphericParameters(const std::vector<double>& alpha, const std::vector<double>& beta);

    // Index counted 1 to 4; another index throws std::runtime_error.
    double getAlpha(int index) const;
    double getBeta(int index) const;
    std::vector<double> getAlpha() const { return m_alpha; }
    std::vector<double> getBeta() const { return m_beta; }

private:
    std::vector<double> m_alpha;
    std::vector<double> m_beta;
};

std::ostream& operator<<(std::ostream& os, const IonosphericParameters& parameters);

}  // namespace QVZURODirizoz
