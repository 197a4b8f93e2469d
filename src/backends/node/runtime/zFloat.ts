const zFloat = z.number({ message: 'expected float' }).refine((n) => Number.isFinite(n), { message: 'expected float' });
