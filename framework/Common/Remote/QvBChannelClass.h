#pragma once
// CBChannelClass: the channel name and the assigned instrument of a channel
// component (IQVChannelClass). Both can be set once: the name by SetName, the
// instrument while it is still unassigned (0xFFFFFFFF).
// Threading: the component's lifecycle thread sets both before the channel
// opens; later calls only read. No lock.

#include <cstdint>
#include <string>

#include "QvObjectData.h"
#include "QvScpiChannelInterfaces.h"

namespace QvOrvane {

class CBChannelClass : public IQVChannelClass, public CObjectDataReference {
public:
    CBChannelClass() = default;
    CBChannelClass(const CBChannelClass& other);
    // Copies name, name-set flag and instrument.
    CBChannelClass& operator=(const CBChannelClass& other);
    ~CBChannelClass() override = default;

    void GetName(std::string& name) override;
    // False once a name was set; a null name keeps the stored one but still
    // counts as the one setting. Returns OnNameSet's answer.
    bool SetName(const char* pName) override;
    uint32_t GetAssignedInstrument() override;
    bool SetAssignedInstrument(uint32_t instrument) override;
    // 1: one channel object serves one instrument.
    uint32_t GetInstrumentCapacity() override;

    // Called at the end of a successful SetName; true.
    virtual bool OnNameSet();

private:
    std::string m_sChannelName;                    // empty until set
    uint32_t m_iAssignedInstrument = 0xFFFFFFFFu;  // 0xFFFFFFFF: unassigned
    bool m_bNameSet = false;                       // SetName succeeded once
};

}  // namespace QvOrvane
