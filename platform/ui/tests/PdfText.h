#pragma once

// The text pdftotext reads from a PDF, for the tests that print.

#include "platform/ui/tests/ChildProcess.h"

#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace pdftext {

// The text of the PDF (each page ends with a form feed), with "-layout", or with "-bbox" when boxes
// is set (word boxes as XHTML); nothing when pdftotext cannot run, fails or does not finish in time.
inline std::optional<std::string> read(const std::string& pdf, bool boxes = false) {
    std::optional<childprocess::Result> result =
        childprocess::run("pdftotext", {boxes ? "-bbox" : "-layout", pdf, "-"});
    if (!result || result->exitCode != 0)
        return std::nullopt;
    return std::move(result->output);
}

struct Word {
    std::string text;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0; // points from the sheet's top left corner
};

struct Sheet {
    double width = 0, height = 0; // points
    std::vector<Word> words;

    std::string text() const {
        std::string all;
        for (const Word& word : words)
            all += word.text + ' ';
        return all;
    }
    // The words that reach beyond the sheet's edges, as "word (x0,y0 x1,y1)".
    std::vector<std::string> wordsOffTheSheet() const {
        std::vector<std::string> off;
        for (const Word& word : words) {
            if (word.xMin < 0 || word.yMin < 0 || word.xMax > width || word.yMax > height)
                off.push_back(word.text + " (" + std::to_string(word.xMin) + "," + std::to_string(word.yMin) + " " +
                              std::to_string(word.xMax) + "," + std::to_string(word.yMax) + ")");
        }
        return off;
    }
};

// The sheets of the PDF with their sizes and the boxes of their words (XML entities left as they are);
// empty when pdftotext cannot read it.
inline std::vector<Sheet> sheets(const std::string& pdf) {
    const std::optional<std::string> boxes = read(pdf, true);
    std::vector<Sheet> result;
    if (!boxes)
        return result;
    static const std::regex tag(R"re(<page width="([0-9.]+)" height="([0-9.]+)">|<word xMin="(-?[0-9.]+)" yMin="(-?[0-9.]+)" xMax="(-?[0-9.]+)" yMax="(-?[0-9.]+)">([^<]*)</word>)re");
    for (auto it = std::sregex_iterator(boxes->begin(), boxes->end(), tag); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        if (m[1].matched) {
            result.push_back({std::stod(m[1]), std::stod(m[2]), {}});
        } else if (!result.empty()) {
            result.back().words.push_back({m[7], std::stod(m[3]), std::stod(m[4]), std::stod(m[5]), std::stod(m[6])});
        }
    }
    return result;
}

} // namespace pdftext
