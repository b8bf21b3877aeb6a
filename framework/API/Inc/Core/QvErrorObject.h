#pragma once
// The description of one error report: where it was raised, by which object and
// thread, with which condition, message and result code.

#include <cstdint>

#include "QvStringEx.h"
#include "QvUuid.h"

namespace QvOrvane {

class CErrorObject {
public:
    using Text = QvUtilityLib::CQvStringEx<64>;

    CErrorObject();
    CErrorObject(bool bNonFatal, int32_t line, int32_t code, int32_t subCode, uint32_t objectKind,
                 const QvUuid& objectGuid, const QvUuid& partnerGuid, const Text& condition, const Text& sourceFile,
                 const Text& fileTimeStamp, const Text& function, const Text& component, const Text& objectName,
                 const Text& partnerName, const Text& spare, const Text& property, const Text& additionalInfo,
                 const Text& threadName);
    CErrorObject(const CErrorObject&) = default;
    CErrorObject& operator=(const CErrorObject&) = default;
    virtual ~CErrorObject();

    bool IsNonFatal() const { return m_bNonFatal; }
    void SetNonFatal(bool bNonFatal) { m_bNonFatal = bNonFatal; }
    int32_t GetLine() const { return m_nLine; }
    void SetLine(int32_t line) { m_nLine = line; }
    int32_t GetCode() const { return m_nCode; }
    void SetCode(int32_t code) { m_nCode = code; }
    // -1 in every object the framework builds.
    int32_t GetSubCode() const { return m_nSubCode; }
    void SetSubCode(int32_t subCode) { m_nSubCode = subCode; }
    uint32_t GetObjectKind() const { return m_nObjectKind; }
    void SetObjectKind(uint32_t kind) { m_nObjectKind = kind; }
    const QvUuid& GetObjectGuid() const { return m_ObjectGuid; }
    void SetObjectGuid(const QvUuid& guid) { m_ObjectGuid = guid; }
    const QvUuid& GetPartnerGuid() const { return m_PartnerGuid; }
    void SetPartnerGuid(const QvUuid& guid) { m_PartnerGuid = guid; }

#define QV_ERROR_OBJECT_TEXT(Name, member) \
    const Text& Get##Name() const          \
    {                                      \
        return member;                     \
    }                                      \
    Text& Get##Name()                      \
    {                                      \
        return member;                     \
    }                                      \
    void Set##Name(const Text& text)       \
    {                                      \
        member = text;                     \
    }

    QV_ERROR_OBJECT_TEXT(Condition, m_Condition)
    QV_ERROR_OBJECT_TEXT(SourceFile, m_SourceFile)
    QV_ERROR_OBJECT_TEXT(FileTimeStamp, m_FileTimeStamp)
    QV_ERROR_OBJECT_TEXT(Function, m_Function)
    QV_ERROR_OBJECT_TEXT(Component, m_Component)
    QV_ERROR_OBJECT_TEXT(ObjectName, m_ObjectName)
    QV_ERROR_OBJECT_TEXT(PartnerName, m_PartnerName)
    QV_ERROR_OBJECT_TEXT(Spare, m_Spare)
    QV_ERROR_OBJECT_TEXT(Property, m_Property)
    QV_ERROR_OBJECT_TEXT(AdditionalInfo, m_AdditionalInfo)
    QV_ERROR_OBJECT_TEXT(ThreadName, m_ThreadName)
#undef QV_ERROR_OBJECT_TEXT

private:
    bool m_bNonFatal;
    int32_t m_nLine;
    int32_t m_nCode;
    int32_t m_nSubCode;
    uint32_t m_nObjectKind;
    QvUuid m_ObjectGuid;
    QvUuid m_PartnerGuid;
    Text m_Condition;
    Text m_SourceFile;
    Text m_FileTimeStamp;
    Text m_Function;
    Text m_Component;
    Text m_ObjectName;
    Text m_PartnerName;
    Text m_Spare;
    Text m_Property;
    Text m_AdditionalInfo;
    Text m_ThreadName;
};

}  // namespace QvOrvane
