#!/usr/bin/env bash
# Validates an AppStream metainfo file (appstreamcli, without network). The
# tool has no web page: the warning of a missing homepage, which newer
# validators give, is the one issue let through.
#   validate_metainfo.sh FILE
# Exit status 0 valid, 1 not (the validator's report on standard error).
set -u
report=$(appstreamcli validate --no-net "$1" 2>&1) && exit 0
issues=$(grep -E '^[EW]: ' <<<"$report")
if [ -n "$issues" ] && ! grep -qv ': url-homepage-missing$' <<<"$issues"; then
    exit 0
fi
echo "$report" >&2
exit 1
