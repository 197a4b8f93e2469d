namespace ZarnGenerated.Services;

public interface IOrgsService
{
    Task Ping(string OrgId);

    Task<Base> Get(string OrgId, string Id);

}
