#pragma once
#include <string>
#include <vector>

// The choice values of each enumeration a setting chooses from: every case's name in
// kebab case, in case order. Value syntaxes join them with "|", choice parsers with ", ".
namespace quillfen::settings::ChoiceValues {

std::vector<std::string> appAppearance();
std::vector<std::string> appThemeChoice();
std::vector<std::string> usageLearning();
std::vector<std::string> popupDescriptionAlignment();
std::vector<std::string> popupBackground();
std::vector<std::string> popupTheme();
std::vector<std::string> promptEdge();
std::vector<std::string> promptLook();
std::vector<std::string> promptIcons();
std::vector<std::string> glyphChoice();
std::vector<std::string> promptLanguage();

} // namespace quillfen::settings::ChoiceValues
