
// toQuery renders a query object as a query string: lists as repeated keys,
// numbers and booleans as their text, nested values as JSON. Absent and
// undefined fields are left out.
function toQuery(query?: object): string {
  if (!query) return '';
  const params = new URLSearchParams();
  const fields = query as Record<string, unknown>;
  for (const key of Object.keys(fields)) {
    const value = fields[key];
    for (const item of Array.isArray(value) ? value : [value]) {
      if (item === undefined || item === null) continue;
      params.append(key, typeof item === 'object' ? JSON.stringify(item) : String(item));
    }
  }
  const text = params.toString();
  return text ? '?' + text : '';
}
