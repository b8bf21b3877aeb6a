// Ionospheric reader of the worker: the Klobuchar model from the system's own CSV file, or
// from the ionospheric corrections that a RINEX header left in the combined store.

#include "QVZURODirizozImpl.hpp"

#include "CsvFieldReader.hpp"
#include "IonoParameterConversion.hpp"

#include <gpstk/Exception.hpp>
#include <gpstk/IonoCorr.hpp>

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace QVZURODirizoz {

namespace {

bool namesIonoCsv(const std::string& fileName)
{
    return fileName.find("csv") != std::string::npos || fileName.find("qv_ion") != std::string::npos;
}

// The model from the GPSA and GPSB entries of a RINEX header; later entries of a type win.
// With only one of the two sets the model stays as it was: a Klobuchar model needs both.
void ionoModelFromHeader(const gpstk::Rinex3EphemerisStore& store, std::unique_ptr<gpstk::IonoModel>& model)
{
    double alpha[4] = {0, 0, 0, 0};
    double beta[4] = {0, 0, 0, 0};
    bool haveAlpha = false;
    bool haveBeta = false;
    for (const auto& [name, corr] : store.getIonoCorrMap()) {
        if (corr.type == gpstk::IonoCorr::GPSA) {
            for (int i = 0; i < 4; ++i)
                alpha[i] = corr.param[i];
            haveAlpha = true;
        } else if (corr.type == gpstk::IonoCorr::GPSB) {
            for (int i = 0; i < 4; ++i)
                beta[i] = corr.param[i];
            haveBeta = true;
        }
    }
    if (haveAlpha && haveBeta)
        model = std::make_unique<gpstk::IonoModel>(alpha, beta);
}

}  // namespace

void QVZURODirizozImpl::loadIonosphere(const std::string& fileName)
{
    CLogger* logger = CLogger::getInstance();
    try {
        if (!namesIonoCsv(fileName)) {
            ionoModelFromHeader(*m_rinEphemeris, m_ionoModel);
        } else {
            std::ifstream in(fileName);
            if (!in)
                fail("QVZURODirizoz::initialize(): Cannot open Ionospheric CSV file: '" + fileName + "'");
            refuseOverlongLines(fileName);
            std::string header;
            readTextLine(in, header);
            logger->getDebug() << "QVZURODirizoz::initialize(): Reading ionospheric file '" << fileName << "'"
                               << std::endl;
            forEachDataLine(in, [&](const std::string& line) {
                CsvFieldReader row(line);
                std::vector<double> alpha(4);
                std::vector<double> beta(4);
                alpha[0] = row.readF64("alpha1");
                alpha[1] = row.readF64("alpha2");
                alpha[2] = row.readF64("alpha3");
                alpha[3] = row.readF64("alpha4");
                beta[0] = row.readF64("beta1");
                beta[1] = row.readF64("beta2");
                beta[2] = row.readF64("beta3");
                beta[3] = row.readF64("beta4");
                convertIonoParam2Iono(IonosphericParameters(alpha, beta), *m_ionoModel);
                m_rinEphemeris->addIonoCorr(
                    "GPSA", gpstk::IonoCorr(gpstk::IonoCorr::GPSA, alpha[0], alpha[1], alpha[2], alpha[3]));
                m_rinEphemeris->addIonoCorr("GPSB",
                                            gpstk::IonoCorr(gpstk::IonoCorr::GPSB, beta[0], beta[1], beta[2], beta[3]));
                return true;
            });
        }
        logger->getNormal() << std::endl
                            << "QVZURODirizoz::initialize(): Done. Ionospheric Model is now available" << std::endl;
    } catch (gpstk::Exception& e) {
        logger->getNormal() << "ERROR: QVZURODirizoz::initialize: Failed to load ionosphere file '" << fileName
                            << "': Caught gpstk::Exception. Details: " << e.getText(0) << std::endl;
        throw;
    }
}

}  // namespace QVZURODirizoz
