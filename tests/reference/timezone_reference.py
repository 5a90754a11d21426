"""Reference zone choice for UTC offsets, computed with Python's zoneinfo.

Usage: timezone_reference.py MOMENT...   (MOMENT as YYYY-MM-DDTHH:MM:SS)

For every moment (a wall-clock reading taken as UTC) and every offset from
-720 to +840 minutes in steps of 15, prints "MOMENT OFFSET ZONE": among all
zones of the database in alphabetical order, those whose offset at the moment
equals OFFSET minutes; the first of them by region priority, alphabetical
within a region; "America/New_York" when none matches.
"""
import sys
from datetime import datetime, timedelta, timezone
from zoneinfo import ZoneInfo, available_timezones

REGIONS = ["America", "Europe", "Asia", "Australia", "Africa", "Pacific", "Antarctica"]


def priority(name):
    return next((i for i, region in enumerate(REGIONS) if name.startswith(region)), len(REGIONS))


def main():
    names = sorted(available_timezones())
    for text in sys.argv[1:]:
        moment = datetime.fromisoformat(text).replace(tzinfo=timezone.utc)
        offsets = {name: moment.astimezone(ZoneInfo(name)).utcoffset() for name in names}
        for minutes in range(-720, 841, 15):
            matches = [name for name in names if offsets[name] == timedelta(minutes=minutes)]
            zone = sorted(matches, key=priority)[0] if matches else "America/New_York"
            print(text, minutes, zone)


main()
