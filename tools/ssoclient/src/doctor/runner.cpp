#include "doctor/runner.h"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "doctor/steps.h"
#include "failure.h"
#include "output/progress.h"

namespace SsoClient::Tool::Doctor {
namespace {

struct Entry {
  const char* name;
  Step (*examine)(Examination&);
  /// The steps without whose success this one cannot run.
  std::vector<std::string> needs;
  /// Whether it may ask the user, or shows what it waits for itself.
  bool usesTerminal = false;
};

const std::vector<Entry>& AllSteps() {
  static const std::vector<Entry> kSteps = {
      {"options", ExamineOptions, {}},
      {"trust", ExamineTrust, {}},
      {"credentials", ExamineCredentials, {}, true},
      {"dns", ExamineDns, {"options"}},
      {"tcp", ExamineTcp, {"dns"}},
      {"tls", ExamineTls, {"tcp"}},
      {"certificate", ExamineCertificate, {"trust", "tls"}},
      {"http", ExamineHttp, {"certificate"}},
      {"clock", ExamineClock, {"http"}},
      {"sts", ExamineSts, {"http"}},
      {"login", ExamineLogin, {"credentials", "clock", "sts"}, true},
      {"token", ExamineToken, {"login"}},
  };
  return kSteps;
}

// The step that has to succeed and did not; null if all succeeded.
const Step* BlockerOf(const Entry& entry, const Report& report) {
  const auto blocks = [&](const Step& step) {
    const bool isNeeded =
        std::find(entry.needs.begin(), entry.needs.end(), step.name) != entry.needs.end();
    return isNeeded &&
           (step.finding.outcome == StepOutcome::kFailed || step.finding.name == "skipped");
  };
  const auto found = std::find_if(report.steps.begin(), report.steps.end(), blocks);
  return found != report.steps.end() ? &*found : nullptr;
}

constexpr const char* kLocalRemedy =
    "check what this machine has left of memory, descriptors and threads, and the limits of the "
    "process";

Step RunStep(const Entry& entry, Examination& examination) {
  const auto begin = TimeLimit::Clock::now();
  Step step;
  try {
    step = entry.examine(examination);
  } catch (const std::exception& exception) {
    const Tool::Failure failure = FailureOf(exception);
    step.finding = Failure(failure.status, "local-failure", failure.message,
                           failure.remedy.empty() ? kLocalRemedy : failure.remedy);
  }
  step.duration =
      std::chrono::duration_cast<std::chrono::microseconds>(TimeLimit::Clock::now() - begin);
  return step;
}

Step RunOrSkip(const Entry& entry, Examination& examination, const Report& report) {
  Step step;
  if (const Step* blocker = BlockerOf(entry, report)) {
    // The message of a skipped step names the one that failed.
    const bool isRoot = blocker->finding.outcome == StepOutcome::kFailed;
    step.finding =
        Skipped(isRoot ? "the step '" + blocker->name + "' failed" : blocker->finding.message);
  } else if (examination.limit.IsOver()) {
    step.finding = Failure(ExitStatus::kUnreachable, "out-of-time", "the time of --timeout is over",
                           "allow more time with --timeout");
  } else {
    step = RunStep(entry, examination);
  }
  step.name = entry.name;
  return step;
}

}  // namespace

Report Examine(const Plan& plan, const Console& console) {
  Examination examination(plan, console);
  ProgressLine progress(console);
  Report report;
  for (const Entry& entry : AllSteps()) {
    if (entry.usesTerminal) {
      progress.Clear();
    } else {
      progress.Show(std::string("examining: ") + entry.name);
    }
    report.steps.push_back(RunOrSkip(entry, examination, report));
  }
  // A malformed URL may contain a password, as "https://user:password@host" does.
  report.url = examination.service.host.empty() ? "" : plan.url;
  return report;
}

}  // namespace SsoClient::Tool::Doctor
