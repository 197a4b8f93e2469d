namespace ZarnGenerated.Models;

public record account(
    string Id
);
