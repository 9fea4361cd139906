#!/usr/bin/env python3
"""Checks the UTF-8 source of the shipped Setting.ini.

    tools/check-setting-ini.py [station/Setting.ini]

Reads the file the way the platform's INI reader does (sections and keys
compared without regard to case or surrounding blanks, ";" comment lines,
key = text before the first "=") and reports:
  - lines that are neither section, comment, blank nor key line;
  - a key line with an empty key (it would answer a lookup of the empty key);
  - a section or key given twice;
  - the configuration: MCU set and at most 15 characters, the numbered lists
    Format, Packages and Buzzer without gaps, BuzzerDefault in the Buzzer list,
    the default packages in the Packages list, values of at most 259 characters;
  - every key the station looks up, present in all three language sections;
  - the same key set in the three language sections;
  - per key the same number of "%s" in every language, and no other "%";
  - values longer than 999 characters, and values that start with a quotation
    mark (the reader may strip a pair of them).
Exits with 1 when anything is wrong, 0 otherwise.
"""
import re
import sys

LANGUAGES = ["English", "Simplified Chinese", "Traditional Chinese"]

# Every key the station passes to the language lookup with a fixed text.
STATION_KEYS = [
    "IDS_ABOUT", "IDS_AUTO_INC", "IDS_BUZZER", "IDS_CHECK_UPDATE_FIRMWARE",
    "IDS_CONNECT_DEVICE_FIRSTLY", "IDS_EXECUTE_ACTION", "IDS_FILE", "IDS_MCU_NAME_TOO_LONG", "IDS_BENCH_IN_USE",
    "IDS_ZOLVAN77_CONFLICT_WARNING1", "IDS_ZOLVAN77_CONFLICT_WARNING2",
    "IDS_ILLUSTRATION", "IDS_LANGUAGE", "IDS_LOAD_WQF_FAILED",
    "IDS_LOAD_DEFAULT_WQF_FAILED", "IDS_LOAD_MANUAL_FORMAT_FAILED", "IDS_MANUAL",
    "IDS_MANU_RANGE_DEC_TIPS", "IDS_MANU_RANGE_HEX_TIPS",
    "IDS_NO_CONNECT_TO_WRITER", "IDS_NO_CORRESPOND_PACKAGE_FORMAT", "IDS_OK",
    "IDS_OPEN_FILE", "IDS_RESET", "IDS_REVIEW", "IDS_SAVEAS_FILE",
    "IDS_SAVE_WQF_FAILED", "IDS_SAVE_WQF_OK", "IDS_SAVE_FILE",
    "IDS_SELECT_PACKAGE", "IDS_SELECT_PACKAGE_TITLE", "IDS_SETTING",
    "IDS_SETTING_MCU_FIRSTLY", "IDS_SN_RANGE_DEC_TIPS", "IDS_SN_RANGE_HEX_TIPS",
    "IDS_STATIC_CODE", "IDS_STATIC_COUNT_TITLE", "IDS_STATIC_FAILED",
    "IDS_STATIC_SETTING_TITLE", "IDS_STATIC_SN", "IDS_STATIC_SUCCESS",
    "IDS_STATIC_TOTAL_COUNT", "IDS_TITLE", "IDS_WARNING",
    "IDS_EXECUTE_SUCCESS_TODAY", "IDS_EXECUTE_FAILED_TODAY", "IDS_RECORDS_UNAVAILABLE",
    "IDS_GOOD_CHIP_NOT_RECORDED", "IDS_OUTCOME_NOT_RECORDED", "IDS_OUTCOME_STILL_NOT_RECORDED",
    "IDS_SERIAL_MAYBE_USED", "IDS_SERIAL_MAYBE_USED_AT", "IDS_GANG_TILE_GOOD_UNRECORDED",
    "IDS_GANG_LOST_ENDING", "IDS_GANG_LOST_CHIP_UNKNOWN", "IDS_GANG_SITE_HUNG", "IDS_GANG_CHIP_UNKNOWN",
    "IDS_GANG_TILE_PRESS_WAITING",
    "IDS_GANG_SITE_NOT_FROM_GANG", "IDS_GANG_SITE_UNPROVEN", "IDS_GANG_SITE_PROJECT_DIFFERS",
    "IDS_NO_FREE_SERIAL", "IDS_SERIAL_TAKEN_MEANWHILE", "IDS_SERIAL_USED", "IDS_SERIAL_USED_AT", "IDS_SERIAL_USED_WHERE",
    "IDS_SETTING_KEY_MISSING", "IDS_STILL_STARTING", "IDS_PROJECT_CODE_DOES_NOT_FIT",
    "IDS_PROJECT_SERIAL_DOES_NOT_FIT", "IDS_WRITERS_CHANGED_PRESS_AGAIN",
    "IDS_ENGINEER_PASSWORD_CURRENT", "IDS_ENGINEER_PASSWORD_NEW", "IDS_ENGINEER_PASSWORD_REPEAT",
    "IDS_ENGINEER_PASSWORD_SET", "IDS_ENGINEER_PASSWORD_WRONG", "IDS_ENGINEER_PASSWORD_MISMATCH",
    "IDS_ENGINEER_PASSWORD_EMPTY", "IDS_ENGINEER_PASSWORD_TOO_LONG", "IDS_ENGINEER_PASSWORD_NOT_SAVED",
    "IDS_SERIAL_USED_NEXT", "IDS_EXPORT_RECORDS", "IDS_EXPORT_RECORDS_TITLE", "IDS_EXPORT_ALL",
    "IDS_EXPORT_FROM", "IDS_EXPORT_RECORDS_DONE", "IDS_EXPORT_RECORDS_FAILED", "IDS_EXPORT_RECORDS_BUSY", "IDS_RECORDS_OFF",
    # TesvarCmd records archive, and the guard's question about an archived serial
    "IDS_SERIAL_USED_ARCHIVED", "IDS_SERIAL_USED_ARCHIVE_FILE", "IDS_ARCHIVE_LINE_MODE", "IDS_ARCHIVE_TOO_RECENT",
    "IDS_ARCHIVE_STATION_RUNNING", "IDS_ARCHIVE_FAILED", "IDS_ARCHIVE_MOVED", "IDS_ARCHIVE_LIVE_COUNTS",
    "IDS_ARCHIVE_FILE_COUNTS", "IDS_ARCHIVE_TIME",
    "S_YES", "S_NO", "S_CANCEL", "S_OK",
    "English", "Simplified Chinese", "Traditional Chinese",
    "Great volume", "Little volume", "Mute", "Alert",
    "Executing...", "Execute Success", "Execute Failed",
    "Executing, please try again later",
    "Setting has changed, do you need to save it?",
    "Load Brevant dll error", "Load Ordalis dll error",
    "Initial Ordalis error", "Initial Brevant error",
    "Call function(KPX_NewFile) failed!(Error code:%s)",
    "Call function(KPX_UpdateCoverData) failed!(Error code:%s)",
    # TesvarCmd setup merge-settings, doctor and records check
    "IDS_SETTINGS_MERGED", "IDS_SETTINGS_UP_TO_DATE", "IDS_SETTINGS_MERGE_CANNOT_READ",
    "IDS_SETTINGS_MERGE_NO_BACKUP", "IDS_SETTINGS_MERGE_CANNOT_WRITE", "IDS_SETTINGS_MERGE_LINK", "IDS_DOCTOR_OK",
    "IDS_DOCTOR_FAILED", "IDS_DOCTOR_FIX", "IDS_DOCTOR_ALL_PASSED", "IDS_DOCTOR_SOME_FAILED",
    "IDS_DOCTOR_SETTING_READABLE", "IDS_DOCTOR_SETTING_UNREADABLE",
    "IDS_DOCTOR_FIX_SETTING_UNREADABLE", "IDS_DOCTOR_SETTING_ENCODING",
    "IDS_DOCTOR_SETTING_BAD_ENCODING", "IDS_DOCTOR_FIX_SETTING_ENCODING", "IDS_DOCTOR_SETTING_CUT",
    "IDS_DOCTOR_FIX_SETTING_CUT", "IDS_DOCTOR_SETTING_LINES", "IDS_DOCTOR_SETTING_DUPLICATES",
    "IDS_DOCTOR_SETTING_STRAY_LINES", "IDS_DOCTOR_FIX_SETTING_LINES", "IDS_DOCTOR_TEXT_KEYS",
    "IDS_DOCTOR_TEXT_KEYS_MISSING", "IDS_DOCTOR_FIX_TEXT_KEYS", "IDS_DOCTOR_CONFIG",
    "IDS_DOCTOR_CONFIG_INCOMPLETE", "IDS_DOCTOR_FIX_CONFIG", "IDS_DOCTOR_LIBRARY",
    "IDS_DOCTOR_LIBRARY_MISSING", "IDS_DOCTOR_FIX_LIBRARY_MISSING",
    "IDS_DOCTOR_LIBRARY_NOT_A_LIBRARY", "IDS_DOCTOR_LIBRARY_32_BIT", "IDS_DOCTOR_LIBRARY_64_BIT",
    "IDS_DOCTOR_FIX_LIBRARY_ARCHITECTURE", "IDS_DOCTOR_LIBRARY_EXPORTS",
    "IDS_DOCTOR_FIX_LIBRARY_EXPORTS", "IDS_DOCTOR_LIBRARIES_INIT",
    "IDS_DOCTOR_LIBRARIES_INIT_FAILED", "IDS_DOCTOR_FIX_ACCESS_STRING", "IDS_DOCTOR_WRITERS",
    "IDS_DOCTOR_NO_WRITER", "IDS_DOCTOR_FIX_NO_WRITER", "IDS_DOCTOR_PROFILE",
    "IDS_DOCTOR_PROFILE_UNREADABLE", "IDS_DOCTOR_FIX_PROFILE", "IDS_DOCTOR_NO_CONFLICT",
    "IDS_DOCTOR_CONFLICT", "IDS_DOCTOR_FIX_CONFLICT", "IDS_DOCTOR_RECORDS_OFF",
    "IDS_DOCTOR_RECORDS_FOLDER", "IDS_DOCTOR_RECORDS_FOLDER_READ_ONLY",
    "IDS_DOCTOR_FIX_RECORDS_FOLDER", "IDS_DOCTOR_RECORDS_NEW", "IDS_DOCTOR_RECORDS_OPEN",
    "IDS_DOCTOR_RECORDS_OPENS", "IDS_RECORDS_CHECK_RUNNING", "IDS_RECORDS_CHECK_TOOK", "IDS_RECORDS_MIGRATED",
    "IDS_DOCTOR_RECORDS_UNUSABLE", "IDS_DOCTOR_FIX_RECORDS", "IDS_DOCTOR_RECORDS_DAMAGED",
    "IDS_DOCTOR_FIX_RECORDS_DAMAGED", "IDS_DOCTOR_RECORDS_SPACE", "IDS_DOCTOR_RECORDS_LOW_SPACE",
    "IDS_DOCTOR_FIX_RECORDS_SPACE", "IDS_DOCTOR_FIX_LINE_SERVER", "IDS_DOCTOR_LINE_OWNS_TABLES",
    "IDS_DOCTOR_STATION_ID", "IDS_DOCTOR_STATION_ID_NEW",
    "IDS_DOCTOR_FIRMWARE_OK", "IDS_DOCTOR_FIRMWARE_ASKS", "IDS_DOCTOR_FIX_FIRMWARE_ASKS", "IDS_DOCTOR_FIRMWARE_FAILED",
    "IDS_DOCTOR_FIX_FIRMWARE_FAILED", "IDS_DOCTOR_FIRMWARE_NOT_CHECKED", "IDS_DOCTOR_FIX_FIRMWARE_NOT_CHECKED",
    "IDS_DOCTOR_FIRMWARE_BENCH_IN_USE", "IDS_DOCTOR_LINE_CLAIM", "IDS_DOCTOR_LINE_CLAIM_FAILED",
    # the window's wait for the line's server, failures in a row
    "IDS_WAITING_FOR_RECORDS", "IDS_FAILURES_IN_ROW",
    # operator mode
    "IDS_ENGINEER_SIGN_IN", "IDS_ENGINEER_SIGN_OUT", "IDS_ENGINEER_SIGN_IN_TITLE", "IDS_ENGINEER_SIGN_IN_PROMPT",
    "IDS_ENGINEER_SIGNED_IN", "IDS_ENGINEER_SIGN_IN_REFUSED", "IDS_ENGINEER_SIGN_IN_LOCKED",
    "IDS_ENGINEER_SIGNED_OUT_IDLE", "IDS_LOCKED_FOR_OPERATOR", "IDS_LOCKED_VALUE_CHANGED", "IDS_OPERATOR_MODE_NO_PASSWORD",
    "IDS_PROJECT_FINGERPRINT", "IDS_ENGINEER_PASSWORD_DAMAGED", "IDS_ENGINEER_PASSWORD_WAIT",
    "IDS_ENGINEER_PASSWORD_RESET", "IDS_ENGINEER_NEEDS_ELEVATION", "IDS_ENGINEER_MACHINE_NOT_SAVED",
    "IDS_ENGINEER_MACHINE_SAVED", "IDS_NO_PROJECT_RELEASED", "IDS_ONLY_RELEASED_PROJECT",
    "IDS_RELEASED_PROJECT_UNREADABLE", "IDS_RELEASED_PROJECT_CHANGED", "IDS_PROJECT_RELEASED",
    "IDS_CHECK_INSTALLATION", "IDS_CHECK_INSTALLATION_TITLE", "IDS_CHECK_INSTALLATION_FAILED",
    "IDS_DASH_TITLE", "IDS_DASH_RUNNING", "IDS_DASH_IDLE", "IDS_DASH_STOPPED", "IDS_DASH_LAST_CHIP", "IDS_DASH_NONE",
    "IDS_DASH_TODAY", "IDS_DASH_GOOD", "IDS_DASH_FAILED", "IDS_DASH_UNKNOWN", "IDS_DASH_YIELD", "IDS_DASH_PER_HOUR",
    "IDS_DASH_CHART", "IDS_DASH_FAILURES", "IDS_DASH_ERROR", "IDS_DASH_MESSAGE", "IDS_DASH_COUNT",
    "IDS_DASH_WRITERS", "IDS_DASH_WRITER", "IDS_DASH_CHIPS", "IDS_DASH_SERIALS", "IDS_DASH_CODE", "IDS_DASH_LOWEST",
    "IDS_DASH_HIGHEST", "IDS_DASH_USED", "IDS_DASH_GAPS", "IDS_DASH_UPDATED", "IDS_DASH_OFFLINE",
    "IDS_DASH_REPORT", "IDS_DASH_REPORT_CSV", "IDS_DASH_REPORT_TOO_WIDE", "IDS_DASH_VERSION", "IDS_DASH_FINGERPRINT", "IDS_DASH_AUDIT",
    "IDS_DASH_TIME", "IDS_DASH_STATION", "IDS_DASH_USER", "IDS_DASH_ENGINEER", "IDS_DASH_EVENT", "IDS_DASH_OLD",
    "IDS_DASH_NEW",
    "IDS_SERVE_LISTENING", "IDS_SERVE_CANNOT_LISTEN", "IDS_SERVE_TOKEN_UNREADABLE", "IDS_SERVE_TOKEN_EMPTY",
    "IDS_SERVE_TOKEN_SHORT", "IDS_SERVE_RECORDS_UNAVAILABLE", "IDS_SERVE_TOKEN_WEAK", "IDS_SERVE_TOKEN_WRITTEN",
    "IDS_SERVE_TOKEN_EXISTS", "IDS_SERVE_TOKEN_NOT_WRITTEN",
    "IDS_HANDLER_LISTENING", "IDS_HANDLER_LAST_COMMAND", "IDS_DASH_HANDLER",
    "IDS_LOT_TITLE", "IDS_LOT_DAYS_FROM", "IDS_LOT_DAYS_TO", "IDS_LOT_ALL_UTC", "IDS_LOT_PROJECTS", "IDS_LOT_SERIALS",
    "IDS_LOT_GOOD", "IDS_LOT_FAILED", "IDS_LOT_NO_OUTCOME", "IDS_LOT_YIELD", "IDS_LOT_SPAN", "IDS_LOT_PER_HOUR",
    "IDS_LOT_VERSIONS", "IDS_LOT_USERS", "IDS_LOT_SITES", "IDS_LOT_COMPUTER", "IDS_LOT_WRITER", "IDS_LOT_UNKNOWN",
    "IDS_LOT_FAILURES", "IDS_LOT_ERROR", "IDS_LOT_MESSAGE", "IDS_LOT_CHIP_COUNT", "IDS_LOT_NONE", "IDS_LOT_CHIPS",
    "IDS_LOT_CHIPS_LISTED", "IDS_LOT_IN_CSV", "IDS_LOT_TIME", "IDS_LOT_CODE", "IDS_LOT_SERIAL", "IDS_LOT_RESULT",
    # the installer's refusals of the records' folder
    "IDS_DATA_FOLDER_LINK", "IDS_DATA_FOLDER_OWNER",
]

# Keys whose text is formatted with one string parameter.
PARAMETER_KEYS = {
    "ids_check_installation_failed", "ids_gang_lot_done",
    "ids_engineer_sign_in_locked", "ids_project_fingerprint", "ids_engineer_password_wait",
    "ids_only_released_project", "ids_released_project_unreadable", "ids_released_project_changed",
    "ids_project_released", "ids_gang_site_project_differs",
    "ids_handler_listening", "ids_handler_last_command",
    "ids_load_manual_format_failed",
    "ids_no_correspond_package_format",
    "call function(kpx_newfile) failed!(error code:%s)",
    "call function(kpx_updatecoverdata) failed!(error code:%s)",
    "ids_execute_success_today", "ids_execute_failed_today", "ids_records_unavailable",
    "ids_doctor_records_opens", "ids_records_check_running", "ids_records_check_took", "ids_records_migrated",
    "ids_good_chip_not_recorded", "ids_outcome_not_recorded", "ids_outcome_still_not_recorded",
    "ids_serial_maybe_used", "ids_serial_maybe_used_at", "ids_gang_site_hung", "ids_gang_chip_unknown",
    "ids_no_free_serial", "ids_serial_taken_meanwhile", "ids_serial_used", "ids_serial_used_at", "ids_serial_used_where",
    "ids_serial_used_next", "ids_export_records_done", "ids_export_records_failed", "ids_dash_report_too_wide",
    "ids_serial_used_archived", "ids_serial_used_archive_file", "ids_archive_too_recent", "ids_archive_station_running",
    "ids_archive_failed", "ids_archive_moved", "ids_archive_live_counts", "ids_archive_file_counts", "ids_archive_time",
    "ids_setting_key_missing", "ids_project_code_does_not_fit", "ids_project_serial_does_not_fit",
    "ids_settings_merged", "ids_settings_up_to_date", "ids_settings_merge_cannot_read",
    "ids_settings_merge_no_backup", "ids_settings_merge_cannot_write", "ids_settings_merge_link", "ids_doctor_ok",
    "ids_data_folder_link", "ids_data_folder_owner",
    "ids_doctor_failed", "ids_doctor_fix", "ids_doctor_some_failed", "ids_doctor_setting_readable",
    "ids_doctor_setting_unreadable", "ids_doctor_setting_encoding",
    "ids_doctor_setting_bad_encoding", "ids_doctor_setting_duplicates",
    "ids_doctor_setting_stray_lines", "ids_doctor_text_keys_missing", "ids_doctor_config",
    "ids_doctor_config_incomplete", "ids_doctor_library", "ids_doctor_library_missing",
    "ids_doctor_library_not_a_library", "ids_doctor_library_32_bit", "ids_doctor_library_64_bit",
    "ids_doctor_library_exports", "ids_doctor_libraries_init_failed", "ids_doctor_writers",
    "ids_doctor_profile_unreadable", "ids_doctor_records_folder",
    "ids_doctor_records_folder_read_only", "ids_doctor_records_new", "ids_doctor_records_open",
    "ids_doctor_records_unusable", "ids_doctor_records_damaged", "ids_doctor_records_space",
    "ids_doctor_records_low_space", "ids_doctor_line_owns_tables", "ids_doctor_station_id",
    "ids_doctor_station_id_new",
    "ids_doctor_firmware_ok", "ids_doctor_firmware_asks", "ids_doctor_firmware_failed",
    "ids_doctor_firmware_not_checked", "ids_doctor_line_claim", "ids_doctor_line_claim_failed",
    "ids_failures_in_row",
    "ids_gang_site_lost", "ids_gang_site_paused", "ids_gang_site_firmware", "ids_gang_resume_asked",
    "ids_gang_resume_no_site",
    "ids_dash_updated", "ids_serve_listening", "ids_serve_cannot_listen", "ids_serve_token_unreadable",
    "ids_serve_token_empty", "ids_serve_token_short", "ids_serve_records_unavailable",
    "ids_serve_token_weak", "ids_serve_token_written", "ids_serve_token_exists", "ids_serve_token_not_written",
    "ids_lot_days_from", "ids_lot_days_to", "ids_lot_chips_listed", "ids_lot_in_csv",
}


def parse(path, problems):
    """Returns {section_lower: (name, {key_lower: (key, value, line)})}."""
    sections = {}
    current = None
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    if lines and lines[0].startswith("\ufeff"):
        problems.append("%s: starts with a byte-order mark; the source is plain UTF-8" % path)
        lines[0] = lines[0][1:]
    for number, raw in enumerate(lines, 1):
        line = raw.rstrip("\r")
        stripped = line.strip()
        where = "%s:%d" % (path, number)
        if not stripped or stripped.startswith(";"):
            continue
        if stripped.startswith("["):
            if "]" not in stripped:
                problems.append("%s: section header without ']'" % where)
                continue
            name = stripped[1:stripped.index("]")].strip()
            if name.lower() in sections:
                problems.append("%s: section [%s] given twice" % (where, name))
            current = sections.setdefault(name.lower(), (name, {}))
            continue
        if "=" not in line:
            problems.append("%s: neither section, comment nor key line: %r" % (where, line))
            continue
        if current is None:
            problems.append("%s: key line before the first section" % where)
            continue
        key, value = line.split("=", 1)
        key, value = key.strip(), value.strip()
        if not key:
            problems.append("%s: empty key" % where)
            continue
        entries = current[1]
        if key.lower() in entries:
            problems.append("%s: key %r given twice in [%s] (first on line %d)"
                            % (where, key, current[0], entries[key.lower()][2]))
            continue
        entries[key.lower()] = (key, value, number)
    return sections


def numbered_list(section):
    values = []
    if section is None:
        return values
    entries = section[1]
    n = 0
    while str(n) in entries and entries[str(n)][1]:
        values.append(entries[str(n)][1])
        n += 1
    return values


def check_config(sections, problems):
    config = sections.get("config")
    if config is None:
        problems.append("section [Config] missing")
        return
    entries = config[1]
    mcu = entries.get("mcu", ("", "", 0))[1]
    if not mcu:
        problems.append("[Config] MCU missing or empty")
    elif len(mcu) > 15:
        problems.append("[Config] MCU longer than 15 characters")
    for name in ("config", "format", "packages", "buzzer"):
        section = sections.get(name)
        if section is None:
            problems.append("section [%s] missing" % name.capitalize())
            continue
        for key, value, line in section[1].values():
            if len(value) > 259:
                problems.append("line %d: [%s] %s longer than 259 characters" % (line, section[0], key))
        if name != "config":
            listed = numbered_list(section)
            extra = [k for k, _, _ in section[1].values()
                     if not (k.isdigit() and int(k) < len(listed))]
            if extra:
                problems.append("[%s]: keys not read (after a gap or not numbers): %s"
                                % (section[0], ", ".join(extra)))
    formats = numbered_list(sections.get("format"))
    if len(formats) < 2:
        problems.append("[Format] needs items 0 (hexadecimal) and 1 (decimal)")
    packages = [p.lower() for p in numbered_list(sections.get("packages"))]
    for key in ("veskpackagedefault", "vesk2packagedefault"):
        value = entries.get(key, ("", "", 0))[1]
        if value and value.lower() not in packages:
            problems.append("[Config] %s %r is not in [Packages]" % (entries[key][0], value))
    buzzers = [b.lower() for b in numbered_list(sections.get("buzzer"))]
    default = entries.get("buzzerdefault", ("", "", 0))[1]
    if default and default.lower() not in buzzers:
        problems.append("[Config] BuzzerDefault %r is not in [Buzzer]" % default)
    if len(buzzers) != 4:
        problems.append("[Buzzer] should hold the four entries of the buzzer menu")


def check_languages(sections, problems):
    present = [sections.get(name.lower()) for name in LANGUAGES]
    for name, section in zip(LANGUAGES, present):
        if section is None:
            problems.append("section [%s] missing" % name)
    present = [s for s in present if s is not None]
    for section in present:
        for key in STATION_KEYS:
            if key.strip().lower() not in section[1]:
                problems.append("[%s]: key %r missing" % (section[0], key))
    all_keys = set()
    for section in present:
        all_keys |= set(section[1])
    for key in sorted(all_keys):
        counts = {}
        for section in present:
            entry = section[1].get(key)
            if entry is None:
                problems.append("[%s]: key %r missing (present in another language)" % (section[0], key))
                continue
            _, value, line = entry
            counts[section[0]] = value.count("%s")
            if re.search(r"%(?!s)", value):
                problems.append("line %d: [%s] %s: a '%%' other than '%%s'" % (line, section[0], entry[0]))
            if len(value) > 999:
                problems.append("line %d: [%s] %s: longer than 999 characters" % (line, section[0], entry[0]))
            if value[:1] in ("'", '"'):
                problems.append("line %d: [%s] %s: starts with a quotation mark" % (line, section[0], entry[0]))
        if len(set(counts.values())) > 1:
            problems.append("key %r: different numbers of %%s: %s" % (key, counts))
        if key in PARAMETER_KEYS and any(c != 1 for c in counts.values()):
            problems.append("key %r takes one parameter; needs exactly one %%s: %s" % (key, counts))
        elif key not in PARAMETER_KEYS and any(counts.values()):
            problems.append("key %r takes no parameter but has %%s: %s" % (key, counts))


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else "station/Setting.ini"
    problems = []
    try:
        sections = parse(path, problems)
    except (OSError, UnicodeDecodeError) as error:
        print("%s: %s" % (path, error), file=sys.stderr)
        return 1
    check_config(sections, problems)
    check_languages(sections, problems)
    for problem in problems:
        print(problem, file=sys.stderr)
    if problems:
        print("%s: %d problem(s)" % (path, len(problems)), file=sys.stderr)
        return 1
    counts = ", ".join("%s %d" % (n, len(sections[n.lower()][1])) for n in LANGUAGES)
    print("%s: OK (%s keys)" % (path, counts))
    return 0


if __name__ == "__main__":
    sys.exit(main())
