const zString = z.string({ message: 'expected string' });
