_ZARN_DATE = re.compile(r'(\d{4})-(\d{2})-(\d{2})', re.ASCII)
_ZARN_DATETIME = re.compile(
    r'(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:\.\d+)?(?:Z|[+-](\d{2}):(\d{2}))', re.ASCII)
_ZARN_UUID = re.compile(r'[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}')


def _zarn_date(value):
    if isinstance(value, _date) and not isinstance(value, _datetime):
        return value.isoformat()
    match = _ZARN_DATE.fullmatch(value) if isinstance(value, str) else None
    try:
        y, mo, d = match.groups()
        _date(int(y) or 2000, int(mo), int(d))  # year 0000 is a leap year, like 2000
    except (AttributeError, ValueError):
        raise ValueError('must be a date (YYYY-MM-DD)') from None
    return value


def _zarn_datetime(value):
    if isinstance(value, _datetime):
        value = value.isoformat()
    match = _ZARN_DATETIME.fullmatch(value) if isinstance(value, str) else None
    try:
        y, mo, d, h, mi, s, oh, om = match.groups()
        _date(int(y) or 2000, int(mo), int(d))
        if int(h) > 23 or int(mi) > 59 or int(s) > 59 or int(oh or 0) > 23 or int(om or 0) > 59:
            raise ValueError
    except (AttributeError, ValueError):
        raise ValueError('must be a datetime (RFC 3339, with Z or an offset)') from None
    return value


def _zarn_uuid(value):
    if isinstance(value, _uuid.UUID):
        return str(value)
    if not isinstance(value, str) or not _ZARN_UUID.fullmatch(value):
        raise ValueError('must be a uuid')
    return value


_ZarnDate = Annotated[str, BeforeValidator(_zarn_date)]
_ZarnDateTime = Annotated[str, BeforeValidator(_zarn_datetime)]
_ZarnUuid = Annotated[str, BeforeValidator(_zarn_uuid)]

