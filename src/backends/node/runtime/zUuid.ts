const zUuid = z.string({ message: 'expected uuid' }).refine(isUuid, { message: 'expected uuid' });
