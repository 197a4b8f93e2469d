function protoField(v: any): any {
  const out: any = {};
  for (const key of Object.keys(v)) {
    const value = v[key];
    Object.defineProperty(out, key === '#__proto__' ? '__proto__' : key, { value, writable: true, enumerable: true, configurable: true });
  }
  return out;
}
