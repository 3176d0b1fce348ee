/*
 * Declares the number formatter that platform's Name() calls, needing only the standard library.
 */
#pragma once
#include <string>
namespace text {
std::string NumberText(double n);
}
