#include "IonoParameterConversion.hpp"

#include <QVZURODirizoz/CLogger.hpp>

#include <gpstk/Exception.hpp>

#include <ostream>

namespace QVZURODirizoz {

void convertIonoParam2Iono(const IonosphericParameters& parameters, gpstk::IonoModel& model)
{
    try {
        double alpha[4];
        double beta[4];
        for (int i = 0; i < 4; ++i) {
            alpha[i] = parameters.getAlpha(i + 1);
            beta[i] = parameters.getBeta(i + 1);
        }
        model.setModel(alpha, beta);
    } catch (gpstk::Exception& e) {
        CLogger::getInstance()->getNormal()
            << "ERROR: QVZURODirizoz::convertIonoParam2Iono: Caught gpstk::Exception: " << e.getText(0) << std::endl;
        throw;
    }
}

}  // namespace QVZURODirizoz
