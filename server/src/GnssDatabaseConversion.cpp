// The conversion of one position response into a position-fix record.
#include <Taviron/GnssDatabase.h>

#include <Corvel/LbsPositionResponse.h>
#include <Corvel/LppGlobalParams.h>

#include <sstream>

namespace Taviron {

namespace {

// Flattens the nesting of measurement, signal and satellite into four parallel lists, in which the
// same index belongs to the same satellite value. Two signals with three and two satellites give
// five entries in each list; a signal without satellites leaves none. The lists must grow
// together, and since entries are appended, a record that already holds some keeps them in front.
void CopyGnss(PositionFixRecord& record, const LbsPositionResponse& response)
{
    GnssSatelliteLists& lists = record.gnssSatellites;
    for (const GnssMeasurement& measurement : response.getGnssMeasurement()) {
        for (const SignalMeasurement& signal : measurement.getSignalMeasurement()) {
            // Converted once per signal and repeated for its satellites. The way through the
            // unsigned type keeps the 32 bits as they are, so 0xFFFFFFFF becomes -1.
            const auto signalId = static_cast<std::int32_t>(static_cast<std::uint32_t>(signal.signalId));
            for (const SatelliteMeasurement& satellite : signal.getSatelliteMeasurement()) {
                lists.gnssIds.push_back(satellite.gnssId);
                lists.signalIds.push_back(signalId);
                lists.satelliteIds.push_back(satellite.satelliteId);
                lists.satelliteValues.push_back(satellite.value);
            }
        }
    }
}

// The four reference values are copied on request; otherwise the record keeps what it had there.
// The neighbours are copied in both cases, in the order of the response.
void CopyOtdoa(PositionFixRecord& record, const LbsPositionResponse& response, bool withReference)
{
    // Held in a local for the whole function, so the reference values and the neighbour list come
    // from the same object.
    const OtdoaSignalMeasurementInformation info =
        response.getOtdoaMeasurement().getOtdoaSignalMeasurementInformation();
    if (withReference) {
        record.otdoaReference = {info.refValue1, info.refValue2, info.refValue3, info.refValue4};
    }
    for (const OtdoaNeighborMeasurement& neighbour : info.getOtdoaNeighborMeasurements()) {
        OtdoaNeighbourEntry entry;
        entry.int1 = neighbour.int1;
        entry.int2 = neighbour.int2;
        entry.int3 = neighbour.int3;
        entry.real1 = neighbour.real1;
        entry.real2 = neighbour.real2;
        entry.int4 = neighbour.int4;
        entry.int5 = neighbour.int5;
        record.otdoaNeighbours.push_back(entry);
    }
}

// Splits the measured results into the serving cell and the neighbours. Neighbours go into a list
// in their order of arrival, the serving cell into a single entry.
void CopyEcid(PositionFixRecord& record, const LbsPositionResponse& response)
{
    for (const EcidMeasuredResult& result :
         response.getEcidMeasurement().signalMeasurementInformation.getMeasuredResultsList()) {
        EcidCellEntry entry;
        entry.int1 = result.int1;
        entry.int2 = result.int2;
        entry.int3 = result.int3;
        entry.real1 = result.real1;
        entry.real2 = result.real2;
        entry.real3 = result.real3;
        entry.real4 = result.real4;
        // A neighbour is stored with the fields copied so far; int4, int5, real5 and real6 keep
        // the entry's initial values, because they are filled for the serving cell alone.
        if (!result.servingCell) {
            record.ecidNeighbours.push_back(entry);
            continue;
        }
        entry.int4 = result.int4;
        entry.int5 = result.int5;
        entry.real5 = result.real5;
        entry.real6 = result.real6;
        record.ecidServingCell = entry;  // with several serving results the last one stays
    }
}

// Copies WLAN, LTE, WCDMA and Bluetooth elements one to one into the record's lists. An empty
// source list adds nothing.
void CopyRadio(PositionFixRecord& record, const LbsPositionResponse& response)
{
    for (const wlanElement& element : response.getWlanMeasurement().getWlanMeasurements()) {
        WlanEntry entry;
        entry.text1 = element.text1;
        entry.text2 = element.text2;
        entry.real1 = element.real1;
        entry.real2 = element.real2;
        entry.int1 = element.int1;
        entry.int2 = element.int2;
        entry.int3 = element.int3;
        entry.flag1 = element.flag1;
        record.wlanEntries.push_back(std::move(entry));
    }
    for (const lteMeasurement& m : response.getLteMeasurement().getLteMeasurements()) {
        // The braces fill the entry by position, so this order has to follow the field order of
        // LteEntry. The WCDMA and Bluetooth entries below depend on their structures in the same
        // way; two swapped fields of equal type would still compile.
        record.lteEntries.push_back(
            LteEntry{m.text1, m.text2, m.int1, m.int2, m.int3, m.int4, m.int5, m.int6, m.flag1, m.flag2});
    }
    for (const wcdmaMeasurement& m : response.getWcdmaMeasurement().getWcdmaMeasurements()) {
        record.wcdmaEntries.push_back(WcdmaEntry{m.text1, m.text2, m.int1, m.int2, m.int3, m.int4, m.flag1, m.flag2});
    }
    const BluetoothInformation bluetooth = response.getBtMeasurement();
    for (const bluetoothElement& e : bluetooth.getBtMeasurements()) {
        record.bluetooth.entries.push_back(BluetoothEntry{static_cast<std::int32_t>(static_cast<std::uint32_t>(e.int1)),
                                                          e.text1, e.int2, e.real1, e.text2, e.int3});
    }
    // The error type is taken over just when the response carries one. Entries and error do not
    // exclude each other: the entries above are copied either way.
    if (bluetooth.errorPresent) {
        record.bluetooth.errorType = bluetooth.getErrorType();
    }
}

// Copies three optional parts: barometer, TBS and the three-dimensional position. Each is touched
// when the response marks it as present; otherwise its fields keep their earlier values, and
// readers have to look at the presence flags of barometer and position first.
void CopySensors(PositionFixRecord& record, const LbsPositionResponse& response)
{
    const baroElement baro = response.getBaroMeasurement();
    if (baro.present) {
        record.baroPresent = true;
        record.baroValues = {baro.int1, baro.int2, baro.int3, baro.int4, baro.int5};
    }
    const TbsInfo tbs = response.getTbsMeasrInfo();
    if (tbs.valid) {
        // The announced count is stored as received, while the loop also stops at the end of the
        // real list. With a count of 5 and three elements the record says 5 but holds three
        // entries, so entries must be walked by their own size. A count of zero or less copies
        // nothing.
        record.tbs.elementCount = tbs.elementCount;
        for (std::size_t i = 0; static_cast<std::int64_t>(i) < tbs.elementCount && i < tbs.elements.size(); ++i) {
            const TbsElementInfo& e = tbs.elements[i];
            record.tbs.entries.push_back(TbsEntry{e.value1, e.value2, e.value3});
        }
    }
    const ThreeDPosition p = response.get3DMeasurement();
    if (p.Present()) {
        record.position3dPresent = true;
        record.cep = p.Cep();
        record.confHoriz = p.Dbh_conf_horiz();
        record.confVert = p.Dbh_conf_vert();
        record.uncertSemimajor = p.Dbh_uncert_semimajor();
        record.uncertSemiminor = p.Dbh_uncert_semiminor();
        record.dbhAltitude = p.DbhAltitude();
        record.dbhLatitude = p.DbhLatitude();
        record.dbhLongitude = p.DbhLongitude();
        record.offsetAngle = p.OffsetAngle();
        record.uncerAlt = p.UncerAlt();
        record.locationSource = p.getLocationSource();
        // A position without a named source gets a fixed word, so the text is not empty when
        // position3dPresent is true.
        if (record.locationSource.empty()) {
            record.locationSource = "UNKNOWN";
        }
    }
}

}  // namespace

// Fills the record from one response and then lets the two error flags of the shared parameters
// override the response's own error. The response is taken by value, so the caller's object plays
// no part in the conversion. The lists are appended to, so the record should be a fresh one.
void CGnssDatabase::ConvertPositionResponse(PositionFixRecord& record, LbsPositionResponse response)
{
    LppGlobalParams& params = LppGlobalParams::instance();
    std::string callFlowText;
    {
        QvOrvane::CCritSectionLocker hold(&m_settingsLock, true);
        // The text is copied under the settings lock and searched later without it, which keeps
        // the lock free during the long copying below.
        callFlowText = params.GetCallFlowMsgInfoList().callFlowText;
    }

    record.utcReferenceTime = response.getUtcReferenceTime();
    // The argument selects the position: 0 goes to the record's main coordinates, 2 to the GNSS
    // ones and 1 to the OTDOA ones.
    record.latitude = response.getLatitude(0);
    record.longitude = response.getLongitude(0);
    record.altitude = response.getAltitude(0);
    // Both presence flags are lowered here because CopySensors can raise them but does not lower
    // them.
    record.baroPresent = false;
    record.position3dPresent = false;
    record.responseTime = response.getResponseTime();
    record.scenarioStartToFixTime = static_cast<std::int64_t>(response.getScenStartToFixElapsedTime());

    CopyGnss(record, response);
    record.gnssLatitude = response.getLatitude(2);
    record.gnssLongitude = response.getLongitude(2);
    record.gnssAltitude = response.getAltitude(2);

    // The OTDOA reference is wanted when the call flow mentions OTDOA at any place in its text.
    CopyOtdoa(record, response, callFlowText.find("OTDOA") != std::string::npos);
    record.otdoaLatitude = response.getLatitude(1);
    record.otdoaLongitude = response.getLongitude(1);
    record.otdoaAltitude = response.getAltitude(1);

    CopyEcid(record, response);
    CopyRadio(record, response);
    CopySensors(record, response);

    record.fixInfo = response.getFixSatInfo();
    // Has to be read before the flags below: the handover branch tests this code, and both
    // branches may replace it.
    record.positioningErrorCode = response.PositioningErrorCode();
    record.positioningErrorText = response.PositioningError();
    record.infoValue = response.getInfoVal();

    // The plug-in raises the two flags from its side: each is read and cleared in one step,
    // so a flag raised meanwhile is either seen here or left for the next response.
    std::ostringstream line;
    // The flag is cleared even when the response already has an error and the handover error is
    // therefore not entered; it is not kept for the next response.
    if (params.exchangeHOTimingError(false)) {
        if (record.positioningErrorCode != LbsCommon::NO_POSITIONING_ERROR) {
            line << "There is already an error, so not setting HO error code." << '\n';
        } else {
            record.positioningErrorCode = LbsCommon::HANDOVER_TIMING_ERROR;
            {
                QvOrvane::CCritSectionLocker hold(&m_settingsLock, true);
                // The text is read under the settings lock, since the plug-in's side can change
                // the shared strings.
                record.positioningErrorText = params.HOErrorStr();
            }
            line << "Error code for HO set : " << static_cast<std::uint32_t>(record.positioningErrorCode) << '\n';
        }
        Log(line.str());
        // Empties the stream, so the handover text is not repeated in the log line for loss of
        // synchronisation.
        line.str(std::string());
    }
    // Checked last and without regard to an existing code, so it takes precedence: with both flags
    // raised, the record leaves with UE_OUT_OF_SYNC_ERROR.
    if (params.exchangeOoSyncError(false)) {
        record.positioningErrorCode = LbsCommon::UE_OUT_OF_SYNC_ERROR;
        record.positioningErrorText = "UE Out of Sync";
        line << "UE Out of Sync flag set.. Conveying the same via Fetch Response!";
        Log(line.str());
    }
}

}  // namespace Taviron
