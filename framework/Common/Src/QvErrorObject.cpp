/*
 * Builds the error record that carries an error's code, source position, objects and texts; the
 * values are taken over as given, without any check.
 */
#include "QvErrorObject.h"

namespace QvOrvane {

// An error made this way counts as fatal, because the non-fatal flag starts as false. The code
// starts at 0 but the sub code at -1.
CErrorObject::CErrorObject()
    : m_bNonFatal(false),
      m_nLine(0),
      m_nCode(0),
      m_nSubCode(-1),
      m_nObjectKind(0),
      m_ObjectGuid(QvNullUuid),
      m_PartnerGuid(QvNullUuid)
{
}

// The last eleven parameters share one type, so the compiler cannot notice swapped arguments;
// callers must keep exactly this order.
CErrorObject::CErrorObject(bool bNonFatal, int32_t line, int32_t code, int32_t subCode, uint32_t objectKind,
                           const QvUuid& objectGuid, const QvUuid& partnerGuid, const Text& condition,
                           const Text& sourceFile, const Text& fileTimeStamp, const Text& function,
                           const Text& component, const Text& objectName, const Text& partnerName, const Text& spare,
                           const Text& property, const Text& additionalInfo, const Text& threadName)
    : m_bNonFatal(bNonFatal),
      m_nLine(line),
      m_nCode(code),
      m_nSubCode(subCode),
      m_nObjectKind(objectKind),
      m_ObjectGuid(objectGuid),
      m_PartnerGuid(partnerGuid),
      m_Condition(condition),
      m_SourceFile(sourceFile),
      m_FileTimeStamp(fileTimeStamp),
      m_Function(function),
      m_Component(component),
      m_ObjectName(objectName),
      m_PartnerName(partnerName),
      m_Spare(spare),
      m_Property(property),
      m_AdditionalInfo(additionalInfo),
      m_ThreadName(threadName)
{
}

CErrorObject::~CErrorObject() = default;

}  // namespace QvOrvane
