// Command-line handling shared by the store-writing tools.
#ifndef DOVAR7_TOOLS_TOOL_OPTIONS_H_
#define DOVAR7_TOOLS_TOOL_OPTIONS_H_

#include "util/command_line.h"

namespace dovar7::tools {

// A wrong command line; the tools print it with their usage and exit with 2.
using dovar7::UsageError;

using dovar7::ParseCommandLine;
using dovar7::ParsedCommandLine;
using dovar7::ParseWholeNumber;
using dovar7::SetUpCommandLine;

}  // namespace dovar7::tools

#endif  // DOVAR7_TOOLS_TOOL_OPTIONS_H_
