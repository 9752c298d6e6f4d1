// Company names for the demo market.
#ifndef DOVAR7_TOOLS_DEMO_NAMES_H_
#define DOVAR7_TOOLS_DEMO_NAMES_H_

#include <string>

#include "demo/random.h"

namespace dovar7::tools {

// Returns a Japanese company name of at most eight characters (16 bytes of
// Shift-JIS) that fits the industry the code range stands for: 13xx fishery,
// 14xx-19xx construction, 20xx-29xx food, and so on up to 9xxx transport,
// utilities and services.
std::string DemoCompanyName(int code, Random& random);

}  // namespace dovar7::tools

#endif  // DOVAR7_TOOLS_DEMO_NAMES_H_
