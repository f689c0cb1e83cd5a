#pragma once

// The small dialogs of the port output page: the format of a data token (COutputDataFormatDlg),
// a pause (CDelayConfigDlg), a character code (CRawByteOutput) and a port's header or footer
// (COutputFooterHeaderDlg). Each runs with the framework's resources current. GUI thread.

#include "platform/ui/CDialog.h"

#include <string>

class COutputDataFormatDlg : public platform::ui::CDialog {
public:
    static constexpr platform::ui::UINT kTemplateId = 129;
    // lowestPrecision -1: the field has no precision.
    COutputDataFormatDlg(std::wstring field, int lowestWidth, int highestWidth, int lowestPrecision,
                         int highestPrecision, bool significantFigures, bool offerIterations = false);
    std::intptr_t DoModal() override;
    bool OnInitDialog() override;

    int width = 0;
    // Set before DoModal, the precision the dialog opens with (held to the range; the lowest when
    // left at 0); after it, the one chosen.
    int precision = 0;
    bool significantFigures = false;
    int iterations = 1;

protected:
    void OnOK() override;

private:
    std::wstring m_field;
    int m_lowestWidth, m_highestWidth, m_lowestPrecision, m_highestPrecision;
    bool m_offerIterations;
};

class CDelayConfigDlg : public platform::ui::CDialog {
public:
    static constexpr platform::ui::UINT kTemplateId = 131;
    // tokenFormat: the plug-in's delay token, "%d" standing for the milliseconds ("[DELAY, %d]").
    explicit CDelayConfigDlg(std::wstring tokenFormat);
    std::intptr_t DoModal() override;
    bool OnInitDialog() override;

    std::wstring token;

protected:
    void OnOK() override;

private:
    std::wstring m_tokenFormat;
};

class CRawByteOutput : public platform::ui::CDialog {
public:
    static constexpr platform::ui::UINT kTemplateId = 132;
    CRawByteOutput();
    std::intptr_t DoModal() override;

    std::wstring token;

protected:
    void OnOK() override;
};

class COutputFooterHeaderDlg : public platform::ui::CDialog {
public:
    static constexpr platform::ui::UINT kTemplateId = 130;
    COutputFooterHeaderDlg(std::wstring portName, std::wstring prompt, std::wstring text, bool editable,
                           std::wstring delayFormat);
    std::intptr_t DoModal() override;
    bool OnInitDialog() override;

    std::wstring text;
    void insert(const std::wstring& inserted);

protected:
    void OnOK() override;

private:
    std::wstring m_portName;
    std::wstring m_prompt;
    bool m_editable;
    std::wstring m_delayFormat;
};
