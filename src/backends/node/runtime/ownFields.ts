// ownFields and protoField serve the models with a field named like a
// property every object inherits (constructor, toString, __proto__...):
// such a model reads only the fields sent, from a copy of its input without
// a prototype, and Zod, which reads no field named __proto__, validates that
// field as '#__proto__' and hands it back under its own name. A copy is
// marked, so that a parent's schema reading the same input through .and()
// takes it as it is.
const ownCopy = Symbol('own fields');

function ownFields(v: unknown): unknown {
  if (v === null || typeof v !== 'object' || Array.isArray(v) || Object.hasOwn(v, ownCopy)) return v;
  const out: Record<string, unknown> = Object.create(null);
  for (const key of Object.keys(v)) {
    if (key !== '#__proto__') out[key === '__proto__' ? '#__proto__' : key] = (v as any)[key];
  }
  Object.defineProperty(out, ownCopy, { value: true });
  return out;
}
