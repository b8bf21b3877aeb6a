/*
 * Turns an error object into text, once as an HTML fragment and once as plain lines with tabs.
 * FormatHtml decides on each field by itself, while FormatText prints some fields as blocks that
 * hang on one leading field. Both only read the error object.
 */
#include "QvErrorObject.h"
#include "QvSystemError.h"

namespace QvOrvane {

using Text = QvUtilityLib::CQvStringEx<64>;

Text FormatHtml(const CErrorObject& error)
{
    Text html;
    html.Reserve(256);
    // Writes label, value and line break together, so an empty value leaves no trace in the
    // output.
    auto piece = [&html](const char* label, const Text& value) {
        if (!value.IsEmpty()) {
            html.Append(label).Append(value.c_str()).Append("<br/>");
        }
    };
    piece("ADDITIONAL INFO: ", error.GetAdditionalInfo());
    piece("COMPONENT: ", error.GetComponent());
    piece("OBJECTNAME: ", error.GetObjectName());
    // The helper drops only empty texts, so a null GUID has to be caught before it is converted.
    if (!error.GetObjectGuid().IsNull()) {
        piece("OBJECTGUID: ", UuidToString(error.GetObjectGuid()));
    }
    piece("PROPERTY: ", error.GetProperty());
    piece("PARTNEROBJECTNAME: ", error.GetPartnerName());
    if (!error.GetPartnerGuid().IsNull()) {
        piece("PARTNEROBJECTGUID: ", UuidToString(error.GetPartnerGuid()));
    }
    return html;
}

Text FormatText(const CErrorObject& error)
{
    Text text;
    if (!error.GetAdditionalInfo().IsEmpty()) {
        text.Append(error.GetAdditionalInfo().c_str()).Append('\n');
    }
    text.Append('\n');
    if (!error.GetCondition().IsEmpty()) {
        text.Append("CONDITION:\t(").Append(error.GetCondition().c_str()).Append(") failed\n");
    }
    // The component decides for the whole block: without it, object name and GUID are left out
    // even if they are set.
    if (!error.GetComponent().IsEmpty()) {
        text.Append("COMPONENT:\t").Append(error.GetComponent().c_str());
        text.Append("\nOBJECTNAME:\t").Append(error.GetObjectName().c_str());
        text.Append("\nOBJECTGUID:\t").Append(UuidToString(error.GetObjectGuid()).c_str()).Append('\n');
    }
    if (!error.GetProperty().IsEmpty()) {
        text.Append("PROPERTY:\t").Append(error.GetProperty().c_str()).Append('\n');
    }
    if (!error.GetPartnerName().IsEmpty()) {
        text.Append("PARTNERNAME:\t").Append(error.GetPartnerName().c_str());
        text.Append("\nPARTNERGUID:\t").Append(UuidToString(error.GetPartnerGuid()).c_str()).Append('\n');
    }
    // Line number and file time mean something only together with a file name, so they depend on
    // it.
    if (!error.GetSourceFile().IsEmpty()) {
        text.Append("FILE:\t\t").Append(error.GetSourceFile().c_str());
        text.Append("\nLINE:\t\t").AppendInt32(error.GetLine());
        text.Append("\nFILEMODTIME:\t").Append(error.GetFileTimeStamp().c_str()).Append('\n');
    }
    if (!error.GetThreadName().IsEmpty()) {
        text.Append("THREAD:\t\t").Append(error.GetThreadName().c_str()).Append('\n');
    }
    // Appended without a condition, so an otherwise empty error still shows its result code text.
    text.Append(GetResultCodeText(error.GetCode()));
    return text;
}

}  // namespace QvOrvane
