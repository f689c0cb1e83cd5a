/*
 * Composes the technical and user texts that makeError puts into an exception, and hands
 * exceptions to the process's logger; logFromThread lowers level 2 before it calls log.
 */
#include "hvxports/PortErrors.h"

#include "utilities/HVXExceptionLogger.h"
#include "utilities/StringUtilities.h"

#include <locale>

namespace HVXCMN::porterrors {

std::string formatContext(std::string_view context, const std::string& argument) {
    std::string text;
    FormatStringA(text, context, &std::locale::classic(), argument.c_str());
    return text;
}

std::string technicalText(const std::string& source, std::string_view context, std::string_view cause,
                          const std::string* caughtText) {
    std::string text = source;
    text += " : ";
    text += context;
    text += " due to ";
    text += cause;
    // Null leaves out the quoted part: "A : open due to system_error." against "A : open due to
    // system_error 'denied'."
    if (caughtText) {
        text += " '";
        text += *caughtText;
        text += "'";
    }
    text += ".\n";
    return text;
}

std::wstring userMessage(const std::wstring& portName, unsigned messageId) {
    return portName + L" : " + LoadResourceStringW(messageId, GetStringResourceHandle(kModuleName));
}

void logFromThread(HVXException& error) {
    const HVXExceptionLevel* level = boost::get_error_info<tagExceptionLevel>(error);
    // This changes the caller's exception itself; one with another level or none is logged as it
    // came.
    if (level && *level == HVXLevel2)
        error << tagExceptionLevel(HVXLevel1);
    log(error);
}

void log(const HVXException& error) {
    GetExceptionLogger().logException(error);
}

} // namespace HVXCMN::porterrors
