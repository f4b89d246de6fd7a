#pragma once
// The one table of the 33 tools: name, risk, description, argument schema,
// whether the tool list publishes it, and the function that does the work.
// The published list, health's capabilities, the status page, permissions,
// dispatch and the chat's lookup all read this table; adding a tool is one
// row here. Read-only after start.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.h"
#include "core/tool_result.h"
#include "machine/shell_jobs.h"
#include "workspace/change/file_transactions.h"

namespace havrel {

enum class Risk { Low, Medium, High };

// "low", "medium", "high".
std::string_view riskName(Risk risk);

// What a tool may use besides its arguments.
struct ToolContext {
  const std::string& dataDir;  // screenshots and generated scripts
  FileTransactions& files;     // edits, backups, transactions and undo
  ShellJobs& jobs;             // commands running in the background
};

using ToolFunction = ToolResult (*)(ToolContext& context, const JsonMap& args);

// One row. Schema keys are kept in their declared order; the published JSON
// sorts them.
struct Tool {
  std::string name;
  Risk risk = Risk::Low;
  std::string description;
  std::vector<std::pair<std::string, std::string>> schema;
  bool published = false;  // listed by GET /tools, health and the status page
  ToolFunction run = nullptr;
  // Runs without consent whatever its risk: it only ends what the user
  // already allowed to run (shell.stop).
  bool approvalExempt = false;

  // Anything above low risk needs consent in "ask" mode, unless exempt.
  bool requiresApproval() const { return risk != Risk::Low && !approvalExempt; }
};

// The 33 rows in catalogue order.
const std::vector<Tool>& toolRegistry();

// The row named exactly name (case-sensitive), or nullptr.
const Tool* findTool(std::string_view name);

// The published rows, in catalogue order.
std::vector<const Tool*> publishedTools();

// A notation may end in "[MIN..MAX]" (the range the tool clamps a number to)
// and "=DEFAULT" (its value when left out); the published form leaves both
// out, so the page's list reads as before: "number?[1..8]=3" -> "number?".
std::string_view publishedNotation(std::string_view notation);

// A row as published: "name", "description", "riskLevel",
// "requiresApproval", "allowedInYolo" (every tool may run in "yolo", so
// always true) and "schema" with its keys sorted and published notations.
Json toolJson(const Tool& tool);

}  // namespace havrel
