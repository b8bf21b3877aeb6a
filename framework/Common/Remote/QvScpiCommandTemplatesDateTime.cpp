/*
 * Reads and sets the instrument's date, time, zone offset, zone rule and daylight saving for a
 * remote client. A query fetches the value from the clock functions and writes it as reply fields;
 * a command reads its parameters, checks numeric ones against fixed limits, and passes them to a
 * setter whose result JudgeSetter turns into an SCPI result. Nothing is kept here between calls,
 * so each handler depends only on its command data and the clock. The first parameter or write
 * that fails ends the handler, and its result is returned unchanged.
 */
#include "QvScpiCommandTemplates.h"

// SYSTem:DATE, SYSTem:TIME, SYSTem:TZONe and SYSTem:TIME:DSTime over the
// instrument's own clock and zone (QvSystemDateTime.h); the host's clock and
// zone are never changed.

#include <string>

#include "QvSystemDateTime.h"

namespace QvOrvane {

namespace {

using Data = CCommandExecutionData;

constexpr int16_t kDataOutOfRange = -222;

// A setter's result: 0 done, -20 "Insufficient access", others -200.
int32_t JudgeSetter(Data& data, int32_t result)
{
    if (result == kDateTimeOk) {
        return Data::Done;
    }
    if (result == kDateTimeAccessDenied) {
        return data.SetExecutionErrorText("Insufficient access");
    }
    return data.SetExecutionError();
}

// Three 32-bit integer parameters.
int32_t ReadThree(Data& data, int32_t (&values)[3])
{
    // Parameters are read by position, 0 to 2. The first failure ends the loop with its own
    // result, so callers must not use the array unless Done comes back: later elements still hold
    // their old values.
    for (uint64_t i = 0; i < 3; ++i) {
        const int32_t result = data.GetInt32Parameter(&values[i], i);
        if (result != Data::Done) {
            return result;
        }
    }
    return Data::Done;
}

// Writes the values as three separate reply fields in the order given. A failed write stops the
// rest, and its result is what the caller returns.
int32_t WriteThree(Data& data, uint32_t a, uint32_t b, uint32_t c)
{
    int32_t result = data.WriteInteger(a);
    if (result == Data::Done) {
        result = data.WriteInteger(b);
    }
    if (result == Data::Done) {
        result = data.WriteInteger(c);
    }
    return result;
}

}  // namespace

// The clock functions take the time first and the date second. Passing nullptr for the time limits
// both the query and the setting to the date.
int32_t CScpiCommandTemplates::SystemDate(CCommandExecutionData& data, bool bLocal)
{
    if (data.IsQuery()) {
        SQvDate date;
        if (bLocal) {
            GetLocalDateTime(nullptr, &date);
        } else {
            GetUtcDateTime(nullptr, &date);
        }
        return WriteThree(data, date.m_nYear, date.m_nMonth, date.m_nDay);
    }
    int32_t values[3] = {0, 0, 0};
    const int32_t result = ReadThree(data, values);
    if (result != Data::Done) {
        return result;
    }
    // Checked before narrowing: a calendar date of the clock's years.
    if (values[0] < kFirstClockYear || values[0] > kLastClockYear || values[1] < 1 || values[1] > 12 || values[2] < 1 ||
        values[2] > 31) {
        return data.SetScpiError(kDataOutOfRange);
    }
    // The casts rely on the range test above: unchecked, a month of 65537 would narrow to 1 and
    // look valid.
    const SQvDate date{static_cast<uint16_t>(values[0]), static_cast<uint16_t>(values[1]),
                       static_cast<uint16_t>(values[2])};
    // The range test lets day 31 through in each month, so 31 February gets this far and is left
    // to this check.
    if (!IsValidClockDate(date)) {
        return data.SetScpiError(kDataOutOfRange);
    }
    return JudgeSetter(data, bLocal ? SetLocalDateTime(nullptr, &date) : SetUtcDateTime(nullptr, &date));
}

// Mirror image of SystemDate: here the date pointer is nullptr, so only the time of day is asked
// for or handed over.
int32_t CScpiCommandTemplates::SystemTime(CCommandExecutionData& data, bool bLocal)
{
    if (data.IsQuery()) {
        SQvTime time;
        if (bLocal) {
            GetLocalDateTime(&time, nullptr);
        } else {
            GetUtcDateTime(&time, nullptr);
        }
        return WriteThree(data, time.m_nHour, time.m_nMinute, time.m_nSecond);
    }
    // All three parameters are needed, since ReadThree fails if one cannot be read; nothing is set
    // in that case.
    int32_t values[3] = {0, 0, 0};
    const int32_t result = ReadThree(data, values);
    if (result != Data::Done) {
        return result;
    }
    // Unsigned compares: negative values fail too.
    if (static_cast<uint32_t>(values[0]) >= 24 || static_cast<uint32_t>(values[1]) >= 60 ||
        static_cast<uint32_t>(values[2]) >= 60) {
        return data.SetScpiError(kDataOutOfRange);
    }
    // After the checks the largest values are 23, 59 and 59, so narrowing loses nothing. The
    // command has no parameter for the fourth member, which is set to 0.
    const SQvTime time{static_cast<uint16_t>(values[0]), static_cast<uint16_t>(values[1]),
                       static_cast<uint16_t>(values[2]), 0};
    return JudgeSetter(data, bLocal ? SetLocalDateTime(&time, nullptr) : SetUtcDateTime(&time, nullptr));
}

// Hours and minutes are separate signed fields in both directions. The query can fail, unlike
// those of date and time, and then records an execution error before anything is written.
int32_t CScpiCommandTemplates::SystemTimeZone(CCommandExecutionData& data)
{
    if (data.IsQuery()) {
        SQvZoneOffset offset;
        if (!GetTimeZoneOffset(offset)) {
            return data.SetExecutionError();
        }
        int32_t result = data.WriteInteger(offset.m_nHours);
        if (result == Data::Done) {
            result = data.WriteInteger(offset.m_nMinutes);
        }
        return result;
    }
    int32_t hours = 0;
    int32_t minutes = 0;
    int32_t result = data.GetInt32Parameter(&hours, 0);
    if (result == Data::Done) {
        result = data.GetInt32Parameter(&minutes, 1);
    }
    if (result != Data::Done) {
        return result;
    }
    // Both fields are tested on their own, before the signs are matched, so either sign is
    // accepted for the minutes.
    if (hours < -12 || hours > 15 || minutes < -59 || minutes > 59) {
        return data.SetScpiError(kDataOutOfRange);
    }
    // The minutes take the sign of the hours, as the query gives them back:
    // -5,30 and -5,-30 are both five and a half hours west.
    if ((hours < 0 && minutes > 0) || (hours > 0 && minutes < 0)) {
        // 5,-30 becomes 5,30 here. With hours at 0 neither condition holds, so 0,-30 keeps its
        // sign and can express an offset of half an hour west.
        minutes = -minutes;
    }
    const SQvZoneOffset offset{static_cast<int16_t>(hours), static_cast<int16_t>(minutes), 0};
    return JudgeSetter(data, SetTimeZoneOffset(offset));
}

int32_t CScpiCommandTemplates::DaylightSavingMode(CCommandExecutionData& data)
{
    if (data.IsQuery()) {
        bool bUsed = false;
        // The flag counts only when the call succeeds; its initial false is not sent as an answer
        // after a failure.
        if (!IsDaylightSavingUsed(bUsed)) {
            return data.SetExecutionError();
        }
        return data.WriteBoolean(bUsed);
    }
    bool bOn = false;
    const int32_t result = data.GetBooleanParameter(&bOn);
    if (result != Data::Done) {
        return result;
    }
    return JudgeSetter(data, SetDaylightSaving(bOn));
}

int32_t CScpiCommandTemplates::TimeZoneRule(CCommandExecutionData& data)
{
    if (data.IsQuery()) {
        std::string name;
        if (!GetTimeZoneName(name)) {
            return data.SetExecutionError();
        }
        return data.WriteString(name.c_str());
    }
    std::string name;
    const int32_t result = data.GetStringParameter(name, 0);
    if (result != Data::Done) {
        return result;
    }
    // The name is passed on as received, with no check here; a name the setter refuses is reported
    // through JudgeSetter.
    return JudgeSetter(data, SetTimeZoneByName(name));
}

int32_t CScpiCommandTemplates::TimeZoneRuleCatalog(CCommandExecutionData& data)
{
    // The catalog can only be read; the command form does nothing and succeeds.
    if (!data.IsQuery()) {
        return Data::Done;
    }
    std::string catalog;
    if (!GetTimeZoneCatalog(catalog)) {
        return data.SetExecutionError();
    }
    return data.WriteRawValue(catalog.data(), catalog.size(), true);
}

}  // namespace QvOrvane
