#pragma once
// CParser1174: the parser of the IEEE 1174 control commands ("&GTL", "&POL",
// ...) inside an SCPI manager's parser chain. One RunParser call reads the
// input byte by byte (upper-cased), skips leading blanks, control bytes and
// ';', matches one name of the command table and executes it on the remote
// control at the root and on the parts of the SCPI manager whose remote path
// is the parser's instrument number. Input that is no 1174 command ends the
// parse with -7 and is left for the next parser.
//
// State-changing commands of a session that another session's instrument
// lock shuts out are refused with -200 "Instrument locked" (device clears
// only in single-manager mode, where one manager serves every connection).
//
// Files: QvParser1174.cpp (parse), QvParser1174Execution.cpp (commands).
//
// Threading: an instance runs only on its manager's input thread; a parse
// keeps no state between calls and takes no lock of its own.

#include <cstdint>
#include <string>

#include "QvObjectData.h"
#include "ScpiDeviceManager/ScpiManager/ScpiParser/QvBScpiParser.h"

namespace QvOrvane {

struct SCommand1174;

class CParser1174 : public CBScpiParser, public CObjectDataReference {
public:
    // pOwner answers the interface lookup (the kernel for its own parser);
    // null: the parser answers -10 and -925 itself.
    explicit CParser1174(IQVInterfaceBase* pOwner = nullptr);
    ~CParser1174() override = default;

    // IQVScpiParser
    int32_t RunParser(IQVScpiInputBuffer* pIInputBuffer, IQVScpiOutputBuffer* pIOutputBuffer) override;

    // IQVInterfaceBase: not reference counted; the owner destroys it.
    void* ForwardGetInterface(int32_t id) override { return GetInterface(id); }
    void* GetInterface(int32_t id) override;
    uint32_t AddRef() override { return 0; }
    uint32_t Release() override { return 0; }
    bool IsReferenceCounted() override { return false; }
    void ObjectFactoryDelete() override {}

protected:
    int32_t OnAttach() override { return 0; }
    int32_t OnDetach() override { return 0; }

private:
    // Takes count bytes off the front of the collected bytes.
    void Consume(uint64_t count);
    // Runs the command with the traces around it.
    int32_t ExecuteTraced(const SCommand1174& command, IQVScpiOutputBuffer* pReply);
    // The command's action; 0, or QvScpiInput_DeviceClear after a device clear.
    int32_t Execute(const SCommand1174& command, IQVScpiOutputBuffer* pReply);

    IQVInterfaceBase* m_pOwner;
    uint32_t m_uConsumed = 0;  // bytes of this parse taken from the input
    std::string m_Collected;   // upper-cased bytes read since the last consumption
};

}  // namespace QvOrvane
