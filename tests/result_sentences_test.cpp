// The fixed texts of tool results, against their known lengths.
#include "tools/result_sentences.hpp"

#include <gtest/gtest.h>

#include <string>

namespace orvik::tools {
namespace {

// Each case pins a result sentence's exact length and its opening mark, so any change to the
// wording of a tool result shows up here.
TEST(ResultSentences, HaveTheirExactLengthsAndMarks) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t length;
        const char* beginning;
    };
    const Case cases[] = {
        {"disabledMessage", disabledMessage, 150, "Error: "},
        {"invalidParametersMessage", invalidParametersMessage, 124, "Error: "},
        {"emptyFamiliesMessage", emptyFamiliesMessage, 94, "Error: "},
        {"activationPreparationFailedMessage", activationPreparationFailedMessage, 75, "Error: "},
        {"activationSendFailedPrefix", activationSendFailedPrefix, 98, "Error: "},
        {"activationSucceededPrefix", activationSucceededPrefix, 105, "Success: "},
        {"activationSucceededSuffix", activationSucceededSuffix, 97, ". "},
        {"allKnownFamiliesFailedMessage", allKnownFamiliesFailedMessage, 201, "Error: "},
        {"currentFamiliesFailedMessage", currentFamiliesFailedMessage, 202, "Error: "},
        {"emptyListFallback", emptyListFallback, 2, "[]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.text.size(), c.length);
        // rfind from position 0 can only match at the very start, so it gives 0 exactly when the
        // text begins with the mark; for emptyListFallback the mark is the whole text.
        EXPECT_EQ(c.text.rfind(c.beginning, 0), 0u);
    }
    // The composed sentences join at a blank.
    EXPECT_EQ(std::string(activationSendFailedPrefix).back(), ' ');
    // A success reply is prefix, then the joined names, then the suffix, so this blank keeps the
    // first name apart from the prefix's last word.
    EXPECT_EQ(std::string(activationSucceededPrefix).back(), ' ');
}

}  // namespace
}  // namespace orvik::tools
