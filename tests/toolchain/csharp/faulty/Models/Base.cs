namespace ZarnGenerated.Models;

public record Base(
    string UserId,
    string? Note
);
