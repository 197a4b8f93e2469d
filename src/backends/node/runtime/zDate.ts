const zDate = z.string({ message: 'expected date' }).refine(isDate, { message: 'expected date, YYYY-MM-DD' });
