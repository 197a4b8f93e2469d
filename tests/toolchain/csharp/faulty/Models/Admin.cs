namespace ZarnGenerated.Models;

public class Admin : Base
{
    public long Level { get; init; }
}
