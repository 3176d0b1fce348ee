#pragma once
#include <string>
namespace door {
std::string NumberText(double n);
}
