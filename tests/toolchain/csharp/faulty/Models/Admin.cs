namespace ZarnGenerated.Models;

public record Admin(
    string UserId,
    string? Note,
    long Level
) : Base(UserId, Note);
