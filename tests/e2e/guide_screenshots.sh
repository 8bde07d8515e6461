#!/usr/bin/env bash
# Every Linux screenshot that the service guide shows has been taken by the
# cases of tool_e2e.sh; skipped (77) where those cases cannot run.
#   guide_screenshots.sh SCREENSHOT_DIR
set -u
. "$(dirname "$0")/x_session.sh"
x_require "${x_session_programs[@]}"
exec python3 "$(dirname "$0")/../../scripts/guide_screenshots.py" check linux "$1"
