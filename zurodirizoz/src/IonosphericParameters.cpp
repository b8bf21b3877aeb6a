#include <QVZURODirizoz/IonosphericParameters.hpp>

#include <ostream>
#include <stdexcept>
#include <string>

namespace QVZURODirizoz {

namespace {

void checkSize(const std::vector<double>& values, const char* name)
{
    if (values.size() != 4)
        throw std::runtime_error(std::string("IonosphericParameters::IonosphericParameters: The size of the '") + name +
                                 "' vector is " + std::to_string(values.size()) + " but it needs to be exactly 4");
}

double coefficient(const std::vector<double>& values, int index, const char* operation, const char* name)
{
    if (index < 1 || index > 4)
        throw std::runtime_error(std::string("IonosphericParameters::") + operation + ": You cannot retrieve " + name +
                                 "[" + std::to_string(index) + "]. There are exaclty 4 values counted 1 through 4");
    return values[static_cast<std::size_t>(index - 1)];
}

}  // namespace

IonosphericParameters::IonosphericParameters(const double alpha[4], const double beta[4])
    : m_alpha(alpha, alpha + 4), m_beta(beta, beta + 4)
{
}

IonosphericParameters::IonosphericParameters(const std::vector<double>& alpha, const std::vector<double>& beta)
    : m_alpha(alpha), m_beta(beta)
{
    checkSize(m_alpha, "alpha");
    checkSize(m_beta, "beta");
}

double IonosphericParameters::getAlpha(int index) const
{
    return coefficient(m_alpha, index, "getAlpha", "alpha");
}

double IonosphericParameters::getBeta(int index) const
{
    return coefficient(m_beta, index, "getBeta", "beta");
}

std::ostream& operator<<(std::ostream& os, const IonosphericParameters& parameters)
{
    const std::vector<double> alpha = parameters.getAlpha();
    const std::vector<double> beta = parameters.getBeta();
    for (std::size_t k = 0; k < alpha.size(); ++k)
        os << "alpha[" << std::to_string(k + 1) << "]=" << alpha[k] << ", ";
    for (std::size_t k = 0; k < beta.size(); ++k) {
        if (k != 0)
            os << ", ";
        os << "beta[" << std::to_string(k + 1) << "]=" << beta[k];
    }
    return os;
}

}  // namespace QVZURODirizoz
