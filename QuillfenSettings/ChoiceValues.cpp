/*
 * Lists, for each enumeration a setting can choose from, the texts a user may type. The two app
 * look lists come ready-made from AppDefaults. The others pass their cases and a naming function
 * through one template, which turns each name into kebab case. Nothing is cached: each call builds
 * a new vector, in the order of the cases it was given.
 */
#include "QuillfenSettings/ChoiceValues.hpp"

#include <array>

#include "QuillfenCompletion/UsageIndex.hpp"
#include "QuillfenPrompt/PromptDesign.hpp"
#include "QuillfenPrompt/ThemeValues.hpp"
#include "QuillfenSettings/AppDefaults.hpp"
#include "QuillfenSettings/Values.hpp"
#include "QuillfenUI/PopupStyle.hpp"

namespace quillfen::settings::ChoiceValues {

namespace {

// Cases can be anything a range-for accepts, so the braced arrays here and the case lists of other
// modules both work. The output has one text per case and is neither sorted nor stripped of
// duplicates.
template <class Cases, class Name>
std::vector<std::string> values(const Cases& cases, Name name) {
    std::vector<std::string> out;
    for (auto value : cases) {
        out.push_back(kebabCased(name(value)));
    }
    return out;
}

using prompt::PromptDesign;
using ui::PopupStyle;

} // namespace

std::vector<std::string> appAppearance() { return appAppearanceSettingValues(); }
std::vector<std::string> appThemeChoice() { return appThemeChoiceSettingValues(); }

std::vector<std::string> usageLearning() {
    return values(completion::allUsageLearningCases(), [](auto v) { return completion::toString(v); });
}
std::vector<std::string> popupDescriptionAlignment() {
    // The cases are spelled out here, so a new enumerator stays out of the list until it is added
    // by hand.
    return values(std::array{PopupStyle::DescriptionAlignment::column, PopupStyle::DescriptionAlignment::trailing},
                  [](auto v) { return ui::rawValue(v); });
}
std::vector<std::string> popupBackground() {
    return values(std::array{PopupStyle::Background::vibrant, PopupStyle::Background::solid,
                             PopupStyle::Background::gradient},
                  [](auto v) { return ui::rawValue(v); });
}
std::vector<std::string> popupTheme() {
    return values(std::array{PopupStyle::Theme::system, PopupStyle::Theme::light, PopupStyle::Theme::dark},
                  [](auto v) { return ui::rawValue(v); });
}
std::vector<std::string> promptEdge() {
    return values(PromptDesign::allEdges, [](auto v) { return PromptDesign::rawValue(v); });
}
std::vector<std::string> promptLook() {
    return values(PromptDesign::allLooks, [](auto v) { return PromptDesign::rawValue(v); });
}
std::vector<std::string> promptIcons() {
    return values(PromptDesign::allIcons, [](auto v) { return PromptDesign::rawValue(v); });
}
std::vector<std::string> glyphChoice() {
    return values(prompt::glyphchoice::allCases, [](auto v) { return prompt::glyphchoice::rawValue(v); });
}
std::vector<std::string> promptLanguage() {
    return values(PromptDesign::allLanguages, [](auto v) { return PromptDesign::rawValue(v); });
}

} // namespace quillfen::settings::ChoiceValues
