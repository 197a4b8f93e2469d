const zInt = z
  .number({ message: 'expected int' })
  .refine((n) => Number.isSafeInteger(n), { message: 'expected int, a whole number from -(2^53-1) to 2^53-1' });
