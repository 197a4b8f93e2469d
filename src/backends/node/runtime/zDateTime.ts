const zDateTime = z
  .string({ message: 'expected datetime' })
  .refine(isDateTime, { message: 'expected datetime, RFC 3339 such as 2024-05-06T07:08:09Z' });
