#pragma once
// Further interfaces of the component model: scalar property access (-901)
// and the firmware-management event control (-326) with its extension.
// CBScalarPropertyAccess (QvBScalarPropertyAccess.h) and
// CBFwManagementEventControl (QvBFwManagementEventControl.h) implement them.

#include <cstdint>
#include <string>

#include "QvInterfaceBase.h"
#include "QvVariant.h"

namespace QvOrvane {

// Named scalar settings of a component, read and written by property id.
class IQVScalarPropertyAccess : public virtual IQVInterfaceBase {
public:
    static constexpr int32_t InterfaceId = QvIID_IQVScalarPropertyAccess;

    // slot 0: *pId is -1 unless a property has exactly this name (case-sensitive).
    virtual bool GetPropertyId(const char* pName, int32_t* pId) = 0;
    // slot 1: the name; emptied and false for an unknown id.
    virtual bool GetPropertyName(int32_t id, std::string& name) = 0;
    // slot 2: the value with the property's type.
    virtual bool GetScalarValue(int32_t id, CQvVariant& value) = 0;
    // slot 3: the second value; false when the property has none.
    virtual bool GetSecondScalarValue(int32_t id, CQvVariant& value) = 0;
    // slot 4: converts, stores, then answers the change hook's result.
    virtual bool SetScalarValue(int32_t id, const CQvVariant& value) = 0;
    // slot 5: stores the second value as the value.
    virtual bool ApplySecondScalarValue(int32_t id) = 0;

protected:
    ~IQVScalarPropertyAccess() = default;
};

// The argument record of event 31, handed on as a copy.
struct SFwEventRecord {
    uint32_t m_nWords[5];
};
static_assert(sizeof(SFwEventRecord) == 20, "the event record is 20 bytes");

// Numbered start-up and shut-down phases that the embedding host calls on
// every component answering -326. The named ones are those the front end
// calls: 22, 25 and 26 at start, 27 and 29 at stop. No result is used.
class IQVFwManagementEventControl : public virtual IQVInterfaceBase {
public:
    static constexpr int32_t InterfaceId = QvIID_IQVFwManagementEventControl;

    virtual void Event0(int32_t* pValue) = 0;  // slot 0
    virtual void Event1() = 0;                 // slot 1
    virtual int32_t Event2() = 0;
    virtual int32_t Event3() = 0;
    virtual int32_t Event4() = 0;
    virtual int32_t Event5() = 0;
    virtual int32_t Event6() = 0;
    virtual int32_t Event7() = 0;
    virtual int32_t Event8() = 0;
    virtual int32_t Event9() = 0;
    virtual int32_t Event10() = 0;
    virtual int32_t Event11() = 0;
    virtual int32_t Event12() = 0;
    virtual int32_t Event13() = 0;
    virtual int32_t Event14() = 0;
    virtual int32_t Event15() = 0;
    virtual int32_t Event16() = 0;
    virtual int32_t Event17() = 0;
    virtual int32_t Event18() = 0;
    virtual int32_t Event19() = 0;
    virtual int32_t Event20() = 0;
    virtual int32_t Event21() = 0;
    virtual int32_t PrepareStartRemote() = 0;  // slot 22
    virtual int32_t Event23() = 0;
    virtual int32_t Event24() = 0;
    virtual int32_t BeginStartRemote() = 0;  // slot 25
    virtual int32_t StartRemote() = 0;       // slot 26
    virtual int32_t StopRemote() = 0;        // slot 27
    virtual int32_t Event28() = 0;
    virtual int32_t FinishStopRemote() = 0;  // slot 29
    virtual int32_t Event30() = 0;
    virtual int32_t Event31(uint32_t first, uint32_t second, SFwEventRecord record) = 0;  // slot 31
    virtual int32_t Event32() = 0;

protected:
    ~IQVFwManagementEventControl() = default;
};

// No interface id of its own.
class IQVFwManagementEventControlExt {
public:
    virtual void ExtEvent0(uint64_t* pValue) = 0;  // slot 0
    virtual int32_t ExtEvent1() = 0;               // slot 1

protected:
    ~IQVFwManagementEventControlExt() = default;
};

}  // namespace QvOrvane
