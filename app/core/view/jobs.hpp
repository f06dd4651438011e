#pragma once
// What the window reads of the core's jobs: the facts a frame asks for off its thread, a job's failure as a
// value, the core's thread owner, the download limit's records, the extraction's records, what the
// completion windows show, a checksum check's outcome, a helper fetch's failure with its words, the helper
// jobs' result slots, failures and progress, what the helper programs window's rows show, and why the
// gallery page's check gave no answer.

#include "app/core/view/jobs/archive_records.hpp"
#include "app/core/view/jobs/checksum_records.hpp"
#include "app/core/view/jobs/completion_records.hpp"
#include "app/core/view/jobs/download_limit.hpp"
#include "app/core/view/jobs/helper_jobs.hpp"
#include "app/core/view/jobs/helpers_window_rows.hpp"
#include "app/core/view/jobs/install_failure.hpp"
#include "app/core/view/jobs/job_failure.hpp"
#include "app/core/view/jobs/owned_threads.hpp"
#include "app/core/view/jobs/question.hpp"
#include "app/core/view/jobs/window_job_failures.hpp"
