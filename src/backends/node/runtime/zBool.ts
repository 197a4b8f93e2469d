const zBool = z.boolean({ message: 'expected bool' });
